#include "streams/CZelBackPressure.h"

#include "common/CBackoff.h"
#include "common/CWaitPoint.h"
#include "common/CZelChannel.h"
#include "common/HotPath.h"
#include "streams/CZelDrain.h"
#include "streams/CZelLargeRecord.h"
#include "streams/CZelRotationMarks.h"
#include "streams/CZelWriterThread.h"

namespace {

// A producer waiting for room looks again at least this often, so a wake it missed costs
// no more than this.
const DWORD kRoomWaitSliceMilliseconds = 10;

} // namespace

CZelBackPressure::CZelBackPressure(CZelChannel& channel, CZelLargeRecord& large, const CZelRotationMarks& marks,
                                   CZelDrain& drain, CWaitPoint& room, CZelWriterThread& writer)
    : m_channel(channel), m_large(large), m_marks(marks), m_drain(drain), m_room(room), m_writer(writer),
      m_largeAtOnce(false)
{
}

ZEL_HOT bool CZelBackPressure::Put(const void* data, unsigned long size)
{
    // The usual record: it fits the room there is.
    if (m_channel.Append(data, size)) {
        WakeWriterIfHalfFull();
        return true;
    }
    if (size > m_channel.Capacity())
        return PutLarge(data, size);
    m_writer.Wake();
    if (!WaitUntil([this, size] { return m_channel.Room() >= size; }) || !m_channel.Append(data, size))
        return false;
    WakeWriterIfHalfFull();
    return true;
}

// Half full: the writer drains now rather than at its next poll. The writer's flag keeps
// it to one wake per drain.
ZEL_HOT void CZelBackPressure::WakeWriterIfHalfFull()
{
    if (!m_writer.WakePending() && m_channel.HasPendingAtLeast(m_channel.Capacity() / 2))
        m_writer.Wake();
}

// Spins first (see CBackoff), then sleeps in slices; the drain wakes the sleepers whenever
// it takes bytes out or frees the large record. False once the drains have stalled, or
// while the process ends.
template <typename Ready>
bool CZelBackPressure::WaitUntil(Ready ready)
{
    auto done = [this, &ready] { return ready() || m_drain.IsStalled(); };
    CBackoff backoff;
    while (!done()) {
        if (backoff.Spin())
            continue;
        if (!m_room.SleepUnless(done, kRoomWaitSliceMilliseconds) && CZelProcessEnd::IsEnding())
            return false;
    }
    return ready();
}

// In its place after everything appended before it; the records after it go on into the
// channel meanwhile.
bool CZelBackPressure::PutLarge(const void* data, unsigned long size)
{
    if (size > CZelLargeRecord::kMostBytes || m_largeAtOnce)
        return WriteDirect(data, size);
    if (!WaitForLarge())
        return false;
    // Without the room for a copy, the drain writes it from here.
    if (!m_large.Put(data, size, m_channel.WritePosition(), m_marks.PutCount()))
        return WriteDirect(data, size);
    m_writer.Wake();
    return true;
}

ZEL_HOT bool CZelBackPressure::PutWhole(CZelRecordBatch& batch)
{
    unsigned long size = batch.Size();
    if (size <= m_channel.Capacity() || size > CZelLargeRecord::kMostBytes || m_largeAtOnce)
        return Put(batch.Data(), size);
    if (!WaitForLarge())
        return false;
    m_large.Take(batch, m_channel.WritePosition(), m_marks.PutCount());
    m_writer.Wake();
    return true;
}

// Until the large record before is written.
bool CZelBackPressure::WaitForLarge()
{
    m_writer.Wake();
    return WaitUntil([this] { return m_large.IsFree(); });
}

// Tried again while the drains make progress (a file briefly refused), given up once they
// have stalled.
bool CZelBackPressure::WriteDirect(const void* data, unsigned long size)
{
    for (;;) {
        if (m_drain.WriteDirect(data, size))
            return true;
        if (m_drain.IsStalled())
            return false;
        auto stalled = [this] { return m_drain.IsStalled(); };
        if (!m_room.SleepUnless(stalled, kRoomWaitSliceMilliseconds) && CZelProcessEnd::IsEnding())
            return false;
    }
}
