#pragma once

#include "streams/CZelFileTarget.h"

#include <atomic>

// Where an asynchronous log's channel bytes go in its file: this channel position is at
// that file offset, in the file of this identity. Every byte's place follows from its
// position, so a drain repeated after its thread was ended part-way writes the same bytes
// at the same place again instead of adding them.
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

    void Set(unsigned long long position, unsigned long long offset, const ZelFileIdentity& file)
    {
        int next = m_current.load() == 0 ? 1 : 0;
        m_slots[next].position = position;
        m_slots[next].offset = offset;
        m_slots[next].file = file;
        m_current.store(next);
        if (m_sink)
            m_sink->Anchored(position, offset, file);
    }

private:
    struct Slot {
        unsigned long long position;
        unsigned long long offset;
        ZelFileIdentity file;
    };

    Slot m_slots[2];
    std::atomic<int> m_current;
    Sink* m_sink;
};
