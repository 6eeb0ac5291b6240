#include "streams/CZelBackPressure.h"

#include "common/CWaitPoint.h"
#include "common/CZelChannel.h"
#include "common/HotPath.h"
#include "streams/CZelDrain.h"
#include "streams/CZelWriterThread.h"

namespace {

// A producer waiting for room looks again at least this often, so a wake it missed costs
// no more than this.
const DWORD kRoomWaitSliceMilliseconds = 10;

} // namespace

CZelBackPressure::CZelBackPressure(CZelChannel& channel, CZelDrain& drain, CWaitPoint& room, CZelWriterThread& writer)
    : m_channel(channel), m_drain(drain), m_room(room), m_writer(writer)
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
    if (!WaitForRoom(size) || !m_channel.Append(data, size))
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

bool CZelBackPressure::WaitForRoom(unsigned long size)
{
    m_writer.Wake();
    auto ready = [this, size] { return m_channel.Room() >= size || m_drain.IsStalled(); };
    while (!ready()) {
        if (!m_room.SleepUnless(ready, kRoomWaitSliceMilliseconds) && CZelProcessEnd::IsEnding())
            return false;
    }
    return m_channel.Room() >= size;
}

// Tried again while the drains make progress (a file briefly refused), given up once they
// have stalled.
bool CZelBackPressure::PutLarge(const void* data, unsigned long size)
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
