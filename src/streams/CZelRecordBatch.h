#pragma once

#include <vector>

// The pieces of one bracketed record, gathered so that the record goes to the system with
// one call instead of one per piece. Brackets may nest; the outermost one ends the record.
// The buffer grows to hold a record whole, up to a limit; a piece that does not fit even
// then is for the caller to pass on by itself, after what was gathered before it.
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
    // false, and nothing taken, when it does not.
    bool Add(const void* data, unsigned long size);

    const char* Data() const { return m_bytes.data(); }
    unsigned long Size() const { return m_size; }
    void Clear() { m_size = 0; }

private:
    unsigned long m_limit;
    std::vector<char> m_bytes;
    unsigned long m_size;
    int m_depth;
};
