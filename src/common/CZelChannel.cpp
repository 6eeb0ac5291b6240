#include "common/CZelChannel.h"

#include "common/CScopedLock.h"

#include <string.h>

#include <new>

namespace {

// Positions run modulo twice the capacity; keep that within 32 bits.
const unsigned long kLargestCapacity = 0x40000000UL;

} // namespace

CZelChannel::CZelChannel(unsigned long capacity, FullPolicy policy)
    : m_buffer(capacity > 0 && capacity <= kLargestCapacity ? new (std::nothrow) unsigned char[capacity] : NULL),
      m_capacity(capacity),
      m_policy(policy),
      m_writePos(0),
      m_readPos(0),
      m_writeClosed(false),
      m_readClosed(false),
      m_writerWaiting(false)
{
    InitializeConditionVariable(&m_room);
}

CZelChannel::~CZelChannel()
{
    delete[] m_buffer;
}

unsigned long CZelChannel::PendingBetween(unsigned long writePos, unsigned long readPos) const
{
    return writePos >= readPos ? writePos - readPos : writePos + 2 * m_capacity - readPos;
}

unsigned long CZelChannel::Advance(unsigned long pos, unsigned long count) const
{
    pos += count;
    return pos >= 2 * m_capacity ? pos - 2 * m_capacity : pos;
}

bool CZelChannel::Write(const void* data, unsigned long size)
{
    if (!m_buffer || m_writeClosed.load())
        return false;
    CScopedLock writer(m_writeLock.Get());
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Only writers store the write position, and only under m_writeLock.
    unsigned long pos = m_writePos.load(std::memory_order_relaxed);
    if (m_policy == kRefuseWhole && size > m_capacity - PendingBetween(pos, m_readPos.load()))
        return false;
    while (size > 0) {
        unsigned long room = m_capacity - PendingBetween(pos, m_readPos.load());
        if (room == 0) {
            CScopedLock wait(m_waitLock.Get());
            // Announced before the room is looked at again; the reader moves its position
            // before it looks at the announcement, so one of the two sees the other.
            m_writerWaiting.store(true);
            while (PendingBetween(pos, m_readPos.load()) == m_capacity && !m_readClosed.load())
                SleepConditionVariableCS(&m_room, m_waitLock.Get(), INFINITE);
            m_writerWaiting.store(false);
            if (m_readClosed.load())
                return false;
            continue;
        }
        unsigned long chunk = size < room ? size : room;
        unsigned long index = pos < m_capacity ? pos : pos - m_capacity;
        unsigned long first = m_capacity - index < chunk ? m_capacity - index : chunk;
        memcpy(m_buffer + index, bytes, first);
        memcpy(m_buffer, bytes + first, chunk - first);
        pos = Advance(pos, chunk);
        // Published after the copy: whoever sees the new position sees the bytes.
        m_writePos.store(pos, std::memory_order_release);
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

unsigned long CZelChannel::Pending() const
{
    if (!m_buffer)
        return 0;
    return PendingBetween(m_writePos.load(std::memory_order_acquire), m_readPos.load(std::memory_order_acquire));
}

unsigned long CZelChannel::CopyOut(void* buffer, unsigned long size)
{
    unsigned long writePos = m_writePos.load(std::memory_order_acquire);
    unsigned long pos = m_readPos.load(std::memory_order_relaxed);
    unsigned long pending = PendingBetween(writePos, pos);
    unsigned long count = size < pending ? size : pending;
    unsigned long index = pos < m_capacity ? pos : pos - m_capacity;
    unsigned long first = m_capacity - index < count ? m_capacity - index : count;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    memcpy(out, m_buffer + index, first);
    memcpy(out + first, m_buffer, count - first);
    // Moved only after the copy: a reader killed before this line leaves the bytes
    // pending for whoever drains next.
    m_readPos.store(Advance(pos, count));
    return count;
}

unsigned long CZelChannel::Read(void* buffer, unsigned long size)
{
    if (!m_buffer || size == 0)
        return 0;
    unsigned long count;
    {
        CScopedLock reader(m_readLock.Get());
        if (m_readClosed.load())
            return 0;
        count = CopyOut(buffer, size);
    }
    if (count > 0)
        WakeWriter();
    return count;
}

void CZelChannel::WakeWriter()
{
    if (!m_writerWaiting.load())
        return;
    // Taking the lock orders the wake after the writer's check of the room.
    CScopedLock wait(m_waitLock.Get());
    WakeAllConditionVariable(&m_room);
}

void CZelChannel::CloseWrite()
{
    m_writeClosed.store(true);
}

void CZelChannel::CloseRead()
{
    m_readClosed.store(true);
    CScopedLock wait(m_waitLock.Get());
    WakeAllConditionVariable(&m_room);
}

unsigned long CZelChannel::SalvagePending(void* buffer, unsigned long size)
{
    if (!m_buffer || size == 0)
        return 0;
    return CopyOut(buffer, size);
}
