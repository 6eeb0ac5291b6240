// The ring of one producer and one consumer that the floors of an asynchronous log fill:
// the floor of one producer, and each lane of floor_thread_lanes.
//
// It keeps to what zellog's channel does on a record: the producer keeps its place in the
// ring and the read position it last saw, so a Put divides no 64-bit position (a call of
// the runtime's division helper on this target) and reads the consumer's cache line only
// when the room it knows of is too small. The consumer keeps its place too.
#pragma once

#include "common/CopyShort.h"
#include "common/Win32.h"

#include <atomic>
#include <memory>

// One WriteFile of all the bytes; false when it fails or writes fewer.
inline bool WriteWhole(HANDLE file, const char* data, unsigned long size)
{
    DWORD done = 0;
    return WriteFile(file, data, static_cast<DWORD>(size), &done, NULL) && done == size;
}

class CFloorRing {
public:
    explicit CFloorRing(unsigned long size) : m_size(size), m_bytes(new char[size]) {}

    CFloorRing(const CFloorRing&) = delete;
    CFloorRing& operator=(const CFloorRing&) = delete;

    unsigned long Size() const { return m_size; }

    // The producer's. A line that fits goes in whole; a longer one part by part, as much
    // as there is room for. Yields while the room is too small.
    void Put(const char* data, unsigned long size)
    {
        while (size > 0) {
            unsigned long long write = m_write.load(std::memory_order_relaxed);
            unsigned long room = RoomFor(write, size < m_size ? size : 1);
            unsigned long part = size < room ? size : room;
            unsigned long first = m_size - m_writeIndex < part ? m_size - m_writeIndex : part;
            CopyBytes(m_bytes.get() + m_writeIndex, data, first);
            if (first < part)
                CopyBytes(m_bytes.get(), data + first, part - first);
            m_writeIndex = first < part ? part - first : (m_writeIndex + part == m_size ? 0 : m_writeIndex + part);
            m_write.store(write + part, std::memory_order_release);
            data += part;
            size -= part;
        }
    }

    // The consumer's: writes the oldest contiguous run of pending bytes with one WriteFile;
    // false when there was nothing. The bytes are taken out even when the write fails, so
    // that the producer never waits on them; Failed tells.
    bool DrainOnce(HANDLE file)
    {
        unsigned long long read = m_read.load(std::memory_order_relaxed);
        unsigned long pending = static_cast<unsigned long>(m_write.load(std::memory_order_acquire) - read);
        if (pending == 0)
            return false;
        unsigned long part = pending < m_size - m_readIndex ? pending : m_size - m_readIndex;
        if (!WriteWhole(file, m_bytes.get() + m_readIndex, part))
            m_failed.store(true, std::memory_order_relaxed);
        m_readIndex = m_readIndex + part == m_size ? 0 : m_readIndex + part;
        m_read.store(read + part, std::memory_order_release);
        return true;
    }

    bool Failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    // The room for at least need bytes: what the producer knows of, looked up afresh only
    // when that is too small.
    unsigned long RoomFor(unsigned long long write, unsigned long need)
    {
        unsigned long room = m_size - static_cast<unsigned long>(write - m_readSeen);
        while (room < need) {
            m_readSeen = m_read.load(std::memory_order_acquire);
            room = m_size - static_cast<unsigned long>(write - m_readSeen);
            if (room < need)
                SwitchToThread();
        }
        return room;
    }

    const unsigned long m_size;
    const std::unique_ptr<char[]> m_bytes;
    // The producer's line.
    alignas(64) std::atomic<unsigned long long> m_write{0};
    unsigned long m_writeIndex = 0;
    unsigned long long m_readSeen = 0;
    // The consumer's line.
    alignas(64) std::atomic<unsigned long long> m_read{0};
    unsigned long m_readIndex = 0;
    std::atomic<bool> m_failed{false};
    // The alignment rounds the size up, so that no other object shares the consumer's line.
};
