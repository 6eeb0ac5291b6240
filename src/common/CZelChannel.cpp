#include "common/CZelChannel.h"

#include "common/CScopedLock.h"

#include <string.h>

#include <new>

namespace {

// Positions run modulo twice the capacity; keep that within 32 bits.
const unsigned long kLargestCapacity = 0x40000000UL;

// A waiting writer looks at the room again at least this often. Wakes are sent under
// the wait lock; only a reader that finds the lock taken (a writer between its check
// and its sleep, or one that was ended there) wakes without it, and a wake sent that
// way may come a moment too early. This bounds what such a wake can cost.
const DWORD kWaitSliceMilliseconds = 5;

} // namespace

CZelChannel::CZelChannel(unsigned long capacity)
    : m_capacity(capacity == 0 ? 1 : capacity > kLargestCapacity ? kLargestCapacity : capacity),
      m_buffer(NULL),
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
    delete[] m_buffer.load();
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

bool CZelChannel::Write(const void* data, unsigned long size, unsigned long* written)
{
    *written = 0;
    if (m_writeClosed.load()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (m_readClosed.load()) {
        SetLastError(ERROR_NO_DATA);
        return false;
    }
    CScopedLock writer(m_writeLock.Get());
    unsigned char* buffer = m_buffer.load();
    if (!buffer && size > 0) {
        buffer = new (std::nothrow) unsigned char[m_capacity];
        if (!buffer) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        m_buffer.store(buffer);
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Only writers store the write position, and only under m_writeLock.
    unsigned long pos = m_writePos.load(std::memory_order_relaxed);
    while (size > 0) {
        unsigned long room = m_capacity - PendingBetween(pos, m_readPos.load());
        if (room == 0) {
            if (!WaitForRoom(pos)) {
                SetLastError(ERROR_NO_DATA);
                return false;
            }
            continue;
        }
        unsigned long chunk = size < room ? size : room;
        unsigned long index = pos < m_capacity ? pos : pos - m_capacity;
        unsigned long first = m_capacity - index < chunk ? m_capacity - index : chunk;
        memcpy(buffer + index, bytes, first);
        memcpy(buffer, bytes + first, chunk - first);
        pos = Advance(pos, chunk);
        // Published after the copy: whoever sees the new position sees the bytes.
        m_writePos.store(pos, std::memory_order_release);
        bytes += chunk;
        size -= chunk;
        *written += chunk;
    }
    return true;
}

// Returns false when the read end was closed while waiting.
bool CZelChannel::WaitForRoom(unsigned long writePos)
{
    CScopedLock wait(m_waitLock.Get());
    // Announced before the room is looked at again; the reader moves its position before
    // it looks at the announcement, so one of the two always sees the other.
    m_writerWaiting.store(true);
    while (PendingBetween(writePos, m_readPos.load()) == m_capacity && !m_readClosed.load())
        SleepConditionVariableCS(&m_room, m_waitLock.Get(), kWaitSliceMilliseconds);
    m_writerWaiting.store(false);
    return !m_readClosed.load();
}

void CZelChannel::WakeWriter()
{
    if (m_writerWaiting.load())
        Wake();
}

void CZelChannel::Wake()
{
    // Never waits for the lock: at process exit its holder may be a thread that no
    // longer exists.
    if (TryEnterCriticalSection(m_waitLock.Get())) {
        WakeAllConditionVariable(&m_room);
        LeaveCriticalSection(m_waitLock.Get());
    } else {
        WakeAllConditionVariable(&m_room);
    }
}

unsigned long CZelChannel::Pending() const
{
    return PendingBetween(m_writePos.load(std::memory_order_acquire), m_readPos.load());
}

unsigned long CZelChannel::CopyOut(void* buffer, unsigned long size, unsigned long* readPos) const
{
    unsigned long writePos = m_writePos.load(std::memory_order_acquire);
    unsigned long pos = m_readPos.load(std::memory_order_relaxed);
    unsigned long pending = PendingBetween(writePos, pos);
    unsigned long count = size < pending ? size : pending;
    *readPos = pos;
    if (count == 0)
        return 0;
    // The buffer was stored before the first write position that counts any byte.
    const unsigned char* bytes = m_buffer.load();
    unsigned long index = pos < m_capacity ? pos : pos - m_capacity;
    unsigned long first = m_capacity - index < count ? m_capacity - index : count;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    memcpy(out, bytes + index, first);
    memcpy(out + first, bytes, count - first);
    return count;
}

unsigned long CZelChannel::Peek(void* buffer, unsigned long size) const
{
    if (m_readClosed.load())
        return 0;
    unsigned long pos;
    return CopyOut(buffer, size, &pos);
}

unsigned long CZelChannel::Read(void* buffer, unsigned long size)
{
    if (m_readClosed.load())
        return 0;
    unsigned long pos;
    unsigned long count = CopyOut(buffer, size, &pos);
    if (count == 0)
        return 0;
    // Moved only after the copy: a reader ended before this line leaves the bytes
    // pending for whoever drains next.
    m_readPos.store(Advance(pos, count));
    WakeWriter();
    return count;
}

void CZelChannel::CloseWrite()
{
    m_writeClosed.store(true);
}

void CZelChannel::CloseRead()
{
    m_readClosed.store(true);
    Wake();
}
