#include "streams/CZelExitDrain.h"

#include "common/CZelChannel.h"
#include "streams/CZelAnchor.h"
#include "streams/CZelFileTarget.h"
#include "streams/CZelLargeRecord.h"

CZelExitDrain::CZelExitDrain(CZelFileTarget& target, CZelChannel& channel, CZelLargeRecord& large,
                             CZelAnchor& anchor)
    : m_target(target), m_channel(channel), m_large(large), m_anchor(anchor)
{
}

bool CZelExitDrain::Run()
{
    if (!HasPending())
        return true;
    unsigned long long offset = 0;
    if (!Open(&offset))
        return false;
    while (HasPending()) {
        if (!WriteNext())
            return false;
    }
    m_target.FlushBuffers();
    return true;
}

bool CZelExitDrain::Write(const void* data, unsigned long size)
{
    unsigned long long offset = 0;
    if (!Run() || !Open(&offset))
        return false;
    if (!m_target.WriteAt(offset, data, size)) {
        m_target.TruncateAt(offset);
        return false;
    }
    m_target.FlushBuffers();
    m_anchor.Set(m_channel.ReadPosition(), offset + size, m_target.Identity());
    return true;
}

// A large record the anchor already names as written was written by the writer before it
// was ended: it is only freed.
bool CZelExitDrain::HasPending()
{
    if (m_large.IsHeld() && m_large.Number() == m_anchor.LargeWritten())
        m_large.Free();
    return m_channel.Pending() > 0 || m_large.IsHeld();
}

// The channel's bytes up to the large record or the ring's end, or the large record, at
// the anchor's place; each taken out once it is written.
bool CZelExitDrain::WriteNext()
{
    unsigned long long read = m_channel.ReadPosition();
    unsigned long long offset = m_anchor.OffsetOf(read);
    if (m_large.IsHeld() && m_large.Position() <= read) {
        if (!m_target.WriteAt(offset, m_large.Data(), m_large.Size()))
            return false;
        m_anchor.SetPast(read, offset + m_large.Size(), m_target.Identity(), m_large.Number());
        m_large.Free();
        return true;
    }
    unsigned long most = m_channel.Capacity();
    if (m_large.IsHeld() && m_large.Position() - read < most)
        most = static_cast<unsigned long>(m_large.Position() - read);
    unsigned long count = 0;
    const unsigned char* run = m_channel.Oldest(most, &count);
    m_anchor.Copying(read + count);
    if (!m_target.WriteAt(offset, run, count))
        return false;
    m_channel.Consume(count);
    m_anchor.Set(read + count, offset + count, m_target.Identity());
    return true;
}

// The file the anchor is in goes on at the anchor (shorter: at its end); any other file,
// or one never anchored, at its end. The anchor is set to where the channel's next byte
// goes.
bool CZelExitDrain::Open(unsigned long long* offset)
{
    if (!m_target.OpenAtExit())
        return false;
    unsigned long long size = 0;
    bool sized = m_target.Size(&size);
    unsigned long long read = m_channel.ReadPosition();
    if (m_anchor.IsSet() && m_target.Identity().IsSameFileAs(m_anchor.File())) {
        *offset = m_anchor.OffsetOf(read);
        if (sized && size < *offset)
            *offset = size;
    } else if (sized) {
        *offset = size;
    } else {
        return false;
    }
    m_anchor.Set(read, *offset, m_target.Identity());
    return true;
}
