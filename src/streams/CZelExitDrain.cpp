#include "streams/CZelExitDrain.h"

#include "common/CZelChannel.h"
#include "streams/CZelAnchor.h"
#include "streams/CZelFileTarget.h"

CZelExitDrain::CZelExitDrain(CZelFileTarget& target, CZelChannel& channel, CZelAnchor& anchor)
    : m_target(target), m_channel(channel), m_anchor(anchor), m_buffer(nullptr)
{
}

bool CZelExitDrain::Run()
{
    if (m_channel.Pending() == 0)
        return true;
    unsigned long long offset = 0;
    if (!m_buffer || !Open(&offset))
        return false;
    // Anchored before any byte is written, as a drain does, and taken out after.
    m_anchor.Set(m_channel.ReadPosition(), offset, m_target.Identity());
    unsigned long count = m_channel.CopyOut(m_buffer, m_channel.Capacity());
    m_anchor.Copying(m_channel.ReadPosition() + count);
    if (!m_target.WriteAt(offset, m_buffer, count))
        return false;
    m_target.FlushBuffers();
    m_channel.Consume(count);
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

// The file the anchor is in goes on at the anchor (shorter: at its end); any other file,
// or one never anchored, at its end.
bool CZelExitDrain::Open(unsigned long long* offset)
{
    if (!m_target.OpenAtExit())
        return false;
    unsigned long long size = 0;
    bool sized = m_target.Size(&size);
    if (m_anchor.IsSet() && m_target.Identity().IsSameFileAs(m_anchor.File())) {
        *offset = m_anchor.OffsetOf(m_channel.ReadPosition());
        if (sized && size < *offset)
            *offset = size;
        return true;
    }
    *offset = size;
    return sized;
}
