#pragma once

#include "common/CCriticalSection.h"
#include "common/Win32.h"

#include <atomic>

// A bounded byte channel inside the process, with the operations of an anonymous pipe:
// writes append in order, reads take the oldest bytes, the pending count can be asked
// without reading, and bytes written stay readable after the write end is closed.
//
// It replaces a kernel pipe because under Wine every pipe call is a round trip to the
// server (tens of microseconds); here a write is a copy under an uncontended lock.
//
// The state that readers need is two running byte counters, each written by one side
// only and published after its copy, so the bytes between them are always whole. That
// lets a process-exit drain take what a killed thread left (SalvagePending) without any
// lock such a thread may still hold.
class CZelChannel {
public:
    enum FullPolicy {
        kWaitForRoom, // a writer waits while the channel is full, like a pipe's writer
        kRefuseWhole, // a write that does not fit whole fails at once and stores nothing
    };

    CZelChannel(unsigned long capacity, FullPolicy policy);
    ~CZelChannel();

    CZelChannel(const CZelChannel&) = delete;
    CZelChannel& operator=(const CZelChannel&) = delete;

    // False when the buffer could not be allocated; every operation then fails.
    bool IsValid() const { return m_buffer != NULL; }
    unsigned long Capacity() const { return m_capacity; }

    // Appends all the bytes, in order. With kWaitForRoom a write larger than the room
    // left goes in piece by piece as the reader makes room, and returns once the last
    // piece is in. Fails when the write end is closed or, while waiting, the read end is.
    // Writers are served one at a time: a waiting writer's bytes are never interleaved.
    bool Write(const void* data, unsigned long size);

    // Bytes written and not yet read.
    unsigned long Pending() const;

    // Copies up to size of the oldest pending bytes into buffer, removes them and
    // returns how many; never waits. One reader at a time.
    unsigned long Read(void* buffer, unsigned long size);

    // Writes fail from now on; the pending bytes stay readable.
    void CloseWrite();
    // Reads take nothing from now on, and a writer waiting for room gives up.
    void CloseRead();

    // For a drain when no other thread is alive (process exit): copies up to size pending
    // bytes and removes them, like Read, but takes no lock, so a thread killed inside
    // Write or Read cannot block it. A write that was cut short leaves only what it had
    // published, whole bytes in order.
    unsigned long SalvagePending(void* buffer, unsigned long size);

private:
    unsigned long PendingBetween(unsigned long writePos, unsigned long readPos) const;
    unsigned long Advance(unsigned long pos, unsigned long count) const;
    unsigned long CopyOut(void* buffer, unsigned long size);
    void WakeWriter();

    unsigned char* m_buffer;
    const unsigned long m_capacity;
    const FullPolicy m_policy;
    // Write and read positions, counted modulo twice the capacity so that a full channel
    // (difference = capacity) and an empty one (difference 0) differ. Each is stored by
    // its own side only, after the bytes it covers were copied.
    std::atomic<unsigned long> m_writePos;
    std::atomic<unsigned long> m_readPos;
    std::atomic<bool> m_writeClosed;
    std::atomic<bool> m_readClosed;
    std::atomic<bool> m_writerWaiting;
    CCriticalSection m_writeLock; // one writer at a time, for its whole write
    CCriticalSection m_readLock;  // one reader at a time
    CCriticalSection m_waitLock;  // guards the room condition
    CONDITION_VARIABLE m_room;
};
