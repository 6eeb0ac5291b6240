#pragma once

#include "streams/CZelFileTarget.h"

#include <atomic>

// Where an asynchronous log's channel bytes go in its file: this channel position is at
// that file offset, in the file of this identity. Every byte's place follows from its
// position, so a drain repeated after its thread was ended part-way writes the same bytes
// at the same place again instead of adding them.
//
// A large record handed to the writer whole (CZelLargeRecord) sits between two channel
// positions and moves the anchor by its size: the anchor that follows it also names it as
// written, so that whoever finds the record still held after that knows it is in the file.
//
// Two slots, the current one named by an index (-1 before the first opening), so that a
// new anchor replaces the old by one store: the exit drain, after Windows ended the writer
// anywhere, reads one whole anchor or the other.
class CZelAnchor {
public:
    // Told of every new anchor before the bytes it places are written, and of each copy
    // before it is written (a crash journal).
    class Sink {
    public:
        virtual void Anchored(unsigned long long position, unsigned long long offset, const ZelFileIdentity& file) = 0;
        // The bytes from the read position up to end are about to be written.
        virtual void Copying(unsigned long long end) = 0;

    protected:
        ~Sink() {}
    };

    CZelAnchor() : m_slots(), m_current(-1), m_sink(nullptr) {}

    void SetSink(Sink* sink) { m_sink = sink; }
    // A copy of the channel's bytes up to end is about to be written at its place.
    void Copying(unsigned long long end)
    {
        if (m_sink)
            m_sink->Copying(end);
    }

    CZelAnchor(const CZelAnchor&) = delete;
    CZelAnchor& operator=(const CZelAnchor&) = delete;

    bool IsSet() const { return m_current.load() >= 0; }
    // The file the anchor is in; meaningful while IsSet.
    const ZelFileIdentity& File() const { return m_slots[m_current.load()].file; }
    // Where the byte at this channel position goes; IsSet.
    unsigned long long OffsetOf(unsigned long long position) const
    {
        const Slot& slot = m_slots[m_current.load()];
        return slot.offset + (position - slot.position);
    }

    // The number of the last large record in the file (0: none yet).
    unsigned long LargeWritten() const
    {
        int current = m_current.load();
        return current >= 0 ? m_slots[current].largeWritten : 0;
    }

    void Set(unsigned long long position, unsigned long long offset, const ZelFileIdentity& file)
    {
        SetPast(position, offset, file, LargeWritten());
    }
    // After large record number `written`, which ends at that offset.
    void SetPast(unsigned long long position, unsigned long long offset, const ZelFileIdentity& file,
                 unsigned long written)
    {
        int next = m_current.load() == 0 ? 1 : 0;
        m_slots[next].position = position;
        m_slots[next].offset = offset;
        m_slots[next].file = file;
        m_slots[next].largeWritten = written;
        m_current.store(next);
        if (m_sink)
            m_sink->Anchored(position, offset, file);
    }

private:
    struct Slot {
        unsigned long long position;
        unsigned long long offset;
        ZelFileIdentity file;
        unsigned long largeWritten;
    };

    Slot m_slots[2];
    std::atomic<int> m_current;
    Sink* m_sink;
};
