/*
 * Moves bytes through a ring using two ever-growing positions, whose difference is what is
 * pending. The producer's append tests the room against its remembered read position, refreshes
 * that only when it must, copies in at most two pieces and then publishes the write position. The
 * consumer copies out or looks at the ring in place, and its separate consume step gives the space
 * back. Acquire loads on one side pair with release stores on the other.
 */
#include "common/CZelChannel.h"

#include "common/CZelProcessEnd.h"
#include "common/CopyShort.h"
#include "common/HotPath.h"

#include <string.h>

#include <new>

namespace {

// Keeps index plus size within 32 bits: neither exceeds 2^30, so their sum is at most 2^31.
const unsigned long kLargestCapacity = 0x40000000UL;

} // namespace

CZelChannel::CZelChannel(unsigned long capacity)
    : m_capacity(capacity == 0 ? 1 : capacity > kLargestCapacity ? kLargestCapacity : capacity),
      m_ring(nullptr),
      m_writeMirror(nullptr),
      m_readMirror(nullptr),
      m_beforeWrite(),
      m_writePos(0),
      m_writeIndex(0),
      m_readSeen(0),
      m_beforeRead(),
      m_readPos(0),
      m_afterRead()
{
}

CZelChannel::~CZelChannel() {}

// Not while the process ends (see CZelProcessEnd).
bool CZelChannel::Reserve()
{
    if (!m_ring && !CZelProcessEnd::IsEnding()) {
        m_ownRing.reset(new (std::nothrow) unsigned char[m_capacity]);
        m_ring = m_ownRing.get();
    }
    return m_ring != nullptr;
}

void CZelChannel::Attach(unsigned char* ring, std::atomic<unsigned long long>* writeMirror,
                         std::atomic<unsigned long long>* readMirror)
{
    m_ownRing.reset();
    m_ring = ring;
    m_writeMirror = writeMirror;
    m_readMirror = readMirror;
}

ZEL_HOT unsigned long CZelChannel::Pending() const
{
    return static_cast<unsigned long>(m_writePos.load(std::memory_order_acquire) -
                                      m_readPos.load(std::memory_order_acquire));
}

unsigned long CZelChannel::Room()
{
    // Writes the producer's own field, so the consumer must not call this.
    m_readSeen = m_readPos.load(std::memory_order_acquire);
    return m_capacity - static_cast<unsigned long>(m_writePos.load(std::memory_order_relaxed) - m_readSeen);
}

ZEL_HOT bool CZelChannel::HasPendingAtLeast(unsigned long count)
{
    unsigned long long pos = m_writePos.load(std::memory_order_relaxed);
    // A stale read position can only make the pending count look too large, so a "no" here is
    // final and a "yes" needs the fresh look.
    if (pos - m_readSeen < count)
        return false;
    return m_capacity - Room() >= count;
}

ZEL_HOT bool CZelChannel::Append(const void* data, unsigned long size)
{
    if (size == 0)
        return true;
    // Only the producer stores the write position.
    unsigned long long pos = m_writePos.load(std::memory_order_relaxed);
    // With capacity 10, write position 12 and last seen read position 4, the known room is 2; a
    // size of 5 makes Room() look again, and a real read position of 9 gives 7.
    if (size > m_capacity - static_cast<unsigned long>(pos - m_readSeen) && size > Room())
        return false;
    if (!Reserve())
        return false;
    unsigned long index = m_writeIndex;
    unsigned long first = m_capacity - index < size ? m_capacity - index : size;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    CopyBytes(m_ring + index, bytes, first);
    if (first < size)
        CopyBytes(m_ring, bytes + first, size - first);
    // With capacity 10 and index 8, 5 bytes split into 2 and 3 and the next index is 3; 2 bytes
    // end exactly at the edge and it becomes 0.
    m_writeIndex = first < size ? size - first : (index + size == m_capacity ? 0 : index + size);
    // Published after the copy: whoever sees the new position sees the bytes.
    m_writePos.store(pos + size, std::memory_order_release);
    if (m_writeMirror)
        m_writeMirror->store(pos + size, std::memory_order_release);
    return true;
}

unsigned long CZelChannel::CopyOut(void* buffer, unsigned long size) const
{
    unsigned long long pos = m_readPos.load(std::memory_order_relaxed);
    unsigned long pending = static_cast<unsigned long>(m_writePos.load(std::memory_order_acquire) - pos);
    unsigned long count = size < pending ? size : pending;
    // Returns before the ring is touched, which may not be allocated yet.
    if (count == 0)
        return 0;
    unsigned long index = static_cast<unsigned long>(pos % m_capacity);
    unsigned long first = m_capacity - index < count ? m_capacity - index : count;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    memcpy(out, m_ring + index, first);
    memcpy(out + first, m_ring, count - first);
    return count;
}

const unsigned char* CZelChannel::Oldest(unsigned long most, unsigned long* count) const
{
    unsigned long long pos = m_readPos.load(std::memory_order_relaxed);
    unsigned long pending = static_cast<unsigned long>(m_writePos.load(std::memory_order_acquire) - pos);
    unsigned long index = static_cast<unsigned long>(pos % m_capacity);
    unsigned long contiguous = m_capacity - index;
    *count = most < pending ? most : pending;
    // Bytes that wrap take two rounds: with capacity 10, position 8 and 5 pending, this gives 2,
    // and after Consume(2) the next call gives 3.
    if (*count > contiguous)
        *count = contiguous;
    return m_ring + index;
}

void CZelChannel::Consume(unsigned long count)
{
    // Only the consumer stores the read position, after it is done with the bytes.
    unsigned long long pos = m_readPos.load(std::memory_order_relaxed) + count;
    // Pairs with the acquire load in Room(), so the producer cannot overwrite bytes still being
    // read.
    m_readPos.store(pos, std::memory_order_release);
    if (m_readMirror)
        m_readMirror->store(pos, std::memory_order_release);
}
