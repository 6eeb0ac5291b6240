#pragma once

#include <atomic>
#include <memory>

// A bounded ring of bytes between one producer and one consumer inside the process: the
// producer appends whole writes, the consumer copies out the oldest bytes and, once it is
// done with them, consumes them. Callers keep to one producer and one consumer at a time
// (the file stream's operation lock, the writer's drain lock, a log's lock for a capture).
//
// No lock and no call into the system: the state is two positions, each stored by one
// side only and only after the bytes it covers were copied. So the consumer always sees
// whole writes in order, and a drain at process exit, when Windows has ended a thread
// anywhere in here, finds the channel consistent and waits for nothing.
//
// Positions count bytes from the start in 64 bits, so they never wrap. Waiting for room
// is the caller's business: Append takes only what fits.
//
// Each side's position has a cache line to itself, and the producer keeps what it last saw
// of the consumer's: a record then costs the producer no read of the line the consumer
// writes, unless the room it knows of is too small. The consumer's view is always exact.
class CZelChannel {
public:
    // capacity: 1 to 2^30 bytes (0 counts as 1). The ring is allocated by Reserve, or by
    // the first Append that brings bytes.
    explicit CZelChannel(unsigned long capacity);
    ~CZelChannel();

    CZelChannel(const CZelChannel&) = delete;
    CZelChannel& operator=(const CZelChannel&) = delete;

    // Allocates the ring now, so that no later Append allocates; false without memory.
    bool Reserve();
    // Keeps the ring in memory the caller owns (capacity bytes, outliving the channel) and
    // publishes each position there too, after the store that moves it (a crash journal's
    // view: see CZelJournal). Before the first Append.
    void Attach(unsigned char* ring, std::atomic<unsigned long long>* writeMirror,
                std::atomic<unsigned long long>* readMirror);

    unsigned long Capacity() const { return m_capacity; }
    // Bytes appended and not yet consumed.
    unsigned long Pending() const;
    // The producer's: the room left, looked up afresh.
    unsigned long Room();
    // The producer's: at least this many bytes pending, by what it last saw of the consumer
    // (which may since have taken some) and, if that says so, looked up afresh.
    bool HasPendingAtLeast(unsigned long count);

    // Appends all size bytes and returns true, or appends nothing and returns false when
    // they do not fit in the room left or the ring cannot be allocated.
    bool Append(const void* data, unsigned long size);

    // Copies up to size of the oldest pending bytes into buffer; they stay pending.
    unsigned long CopyOut(void* buffer, unsigned long size) const;
    // The oldest pending bytes where they lie in the ring: up to most of them, and no
    // further than the ring's end (*count, 0 when none). They stay there until consumed.
    const unsigned char* Oldest(unsigned long most, unsigned long* count) const;
    // Takes count of the oldest pending bytes out (count is at most Pending()).
    void Consume(unsigned long count);

    // The position of the oldest pending byte: its place in everything ever appended.
    unsigned long long ReadPosition() const { return m_readPos.load(std::memory_order_acquire); }
    // The position the next byte appended will have.
    unsigned long long WritePosition() const { return m_writePos.load(std::memory_order_acquire); }

private:
    static const size_t kCacheLine = 64;

    const unsigned long m_capacity;
    std::unique_ptr<unsigned char[]> m_ownRing;
    unsigned char* m_ring;
    std::atomic<unsigned long long>* m_writeMirror;
    std::atomic<unsigned long long>* m_readMirror;
    char m_beforeWrite[kCacheLine];
    // The producer's line: its position, the place in the ring where it writes next (the
    // position modulo the capacity, kept so that no record divides 64 bits) and the read
    // position it last saw, never ahead of the real one.
    std::atomic<unsigned long long> m_writePos;
    unsigned long m_writeIndex;
    unsigned long long m_readSeen;
    char m_beforeRead[kCacheLine];
    std::atomic<unsigned long long> m_readPos;
    char m_afterRead[kCacheLine - sizeof(unsigned long long)];
    static_assert(std::atomic<unsigned long long>::is_always_lock_free, "a position is stored whole");
};
