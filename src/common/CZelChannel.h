#pragma once

#include "common/CCriticalSection.h"
#include "common/Win32.h"

#include <atomic>

// A bounded byte channel inside the process with the behaviour of an anonymous pipe:
// writes append in order and wait while the channel is full, reads take the oldest
// bytes and never wait, the pending bytes can be counted and copied without taking
// them, and they stay readable after the write end is closed.
//
// It stands in for a kernel pipe because under Wine every pipe call is a round trip to
// the server (tens of microseconds); here a write is a copy under an uncontended lock.
//
// Writers may be many; they are served one at a time, so the bytes of one write are
// never interleaved with another's. The reader is one at a time by its caller's rule
// and takes no lock at all: the reader's state is two positions, each stored by one side
// only and only after the bytes it covers were copied. So a reader always sees whole
// bytes in order, and a drain at process exit, when Windows has ended a thread inside
// Write or Read, waits for nothing that thread held.
class CZelChannel {
public:
    // capacity: 1 to 2^30 bytes (0 counts as 1). The buffer is allocated by the first
    // write that brings bytes.
    explicit CZelChannel(unsigned long capacity);
    ~CZelChannel();

    CZelChannel(const CZelChannel&) = delete;
    CZelChannel& operator=(const CZelChannel&) = delete;

    unsigned long Capacity() const { return m_capacity; }

    // Appends the bytes, in order, and reports how many went in. A write larger than the
    // room left goes in piece by piece as the reader makes room, and returns once its
    // last piece is in. Fails when the write end is closed, when the buffer cannot be
    // allocated, or, while waiting, when the read end is closed; the reason is left in
    // GetLastError.
    bool Write(const void* data, unsigned long size, unsigned long* written);

    // Bytes written and not yet read.
    unsigned long Pending() const;
    // Copies up to size of the oldest pending bytes into buffer and leaves them pending.
    unsigned long Peek(void* buffer, unsigned long size) const;
    // Copies up to size of the oldest pending bytes into buffer and removes them.
    unsigned long Read(void* buffer, unsigned long size);

    // Writes fail from now on; the pending bytes stay readable.
    void CloseWrite();
    // Reads take nothing from now on, and a writer waiting for room gives up.
    void CloseRead();

private:
    unsigned long PendingBetween(unsigned long writePos, unsigned long readPos) const;
    unsigned long Advance(unsigned long pos, unsigned long count) const;
    unsigned long CopyOut(void* buffer, unsigned long size, unsigned long* readPos) const;
    bool WaitForRoom(unsigned long writePos);
    void WakeWriter();
    void Wake();

    const unsigned long m_capacity;
    std::atomic<unsigned char*> m_buffer;
    // Write and read positions, counted modulo twice the capacity so that a full channel
    // (difference = capacity) and an empty one (difference 0) differ.
    std::atomic<unsigned long> m_writePos;
    std::atomic<unsigned long> m_readPos;
    std::atomic<bool> m_writeClosed;
    std::atomic<bool> m_readClosed;
    std::atomic<bool> m_writerWaiting;
    CCriticalSection m_writeLock; // one writer at a time, for its whole write
    CCriticalSection m_waitLock;  // guards the room condition
    CONDITION_VARIABLE m_room;
};
