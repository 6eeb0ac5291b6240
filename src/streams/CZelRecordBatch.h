#pragma once

#include "common/CopyShort.h"

#include <memory>

// The pieces of one bracketed record, gathered so that the record goes to the system with
// one call instead of one per piece. Brackets may nest; the outermost one ends the record.
// The buffer grows to hold a record whole, up to a limit; a piece that does not fit even
// then is for the caller to pass on by itself, after what was gathered before it.
//
// A writer may also format straight into the free room after what is gathered (Tail,
// Room, Commit), so that a piece is made where it is sent from, without a copy.
// Not locked: its owner keeps to one thread at a time.
class CZelRecordBatch {
public:
    CZelRecordBatch();

    CZelRecordBatch(const CZelRecordBatch&) = delete;
    CZelRecordBatch& operator=(const CZelRecordBatch&) = delete;

    // The most bytes worth gathering for the owner's target (0, the start, gathers
    // nothing), and the room taken now, so that records up to that size allocate nothing.
    // False when the room cannot be had.
    bool SetLimit(unsigned long limit, unsigned long room);

    void Begin() { ++m_depth; }
    // True when this ended the outermost bracket: the record is complete.
    bool End() { return m_depth > 0 && --m_depth == 0; }
    bool IsOpen() const { return m_depth > 0; }

    // Takes the piece when it fits beside what is gathered, growing the buffer if need be;
    // false, and nothing taken, when it does not. Every piece of a record comes here, so
    // the common case is inline.
    bool Add(const void* data, unsigned long size)
    {
        if (size > m_room - m_size)
            return AddGrowing(data, size);
        char* to = m_bytes.get() + m_size;
        m_size += size;
        // The pieces of a usual record are copied here (see CopyBytes).
        CopyBytes(to, data, size);
        return true;
    }

    // The free room after what is gathered, without growing; Commit takes the first size
    // bytes of it into the record.
    char* Tail() { return m_bytes.get() + m_size; }
    unsigned long Room() const { return m_room - m_size; }
    void Commit(unsigned long size) { m_size += size; }
    // Grows the room to at least size bytes after what is gathered; false, and nothing
    // changed, when the limit or the memory does not allow it.
    bool MakeRoom(unsigned long size);

    // Exchanges the gathered bytes and their room with another batch of the same limit;
    // each keeps its brackets.
    void Swap(CZelRecordBatch& other);

    const char* Data() const { return m_bytes.get(); }
    unsigned long Size() const { return m_size; }
    void Clear() { m_size = 0; }

private:
    bool AddGrowing(const void* data, unsigned long size);
    bool Grow(unsigned long needed);

    unsigned long m_limit;
    std::unique_ptr<char[]> m_bytes;
    unsigned long m_room;
    unsigned long m_size;
    int m_depth;
};
