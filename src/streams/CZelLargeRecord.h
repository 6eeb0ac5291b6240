#pragma once

#include "streams/CZelRecordBatch.h"

#include <atomic>

// A record too large for an asynchronous log's channel, handed to its writer whole: its
// producer goes on at once, and the drain writes it in its place, after the channel's
// bytes appended before it and before those appended after. One record at a time, so a
// log's pending bytes are at most its channel and this record.
//
// A record gathered in its stream's batch changes buffers with it (Take): the batch goes
// on in the buffer of the record before, and nothing is copied. Any other is copied (Put).
//
// Its place is the channel position it was handed at. Each record handed has a number,
// and the anchor tells the last one that is in the file (CZelAnchor), so that a drain
// repeated after the writer was ended anywhere, at process exit among others, neither
// loses it nor writes it twice.
//
// The producer fills it while it is free and publishes it with one store; the drain reads
// it while it is held and frees it with one store. Not locked otherwise: one producer (the
// stream's operation lock) and one drain (the drain lock) at a time.
class CZelLargeRecord {
public:
    // The largest record taken: what a file stream gathers whole. A longer write is
    // written by its producer.
    static const unsigned long kMostBytes = 256 * 1024;

    CZelLargeRecord();

    CZelLargeRecord(const CZelLargeRecord&) = delete;
    CZelLargeRecord& operator=(const CZelLargeRecord&) = delete;

    // The producer's, while free: the record, at the given channel position. Put copies it
    // and is false, with nothing held, when it is too long or its room cannot be had.
    // marksBefore: the rotation marks put before it (CZelRotationMarks::PutCount), as a mark
    // at its position that was put after it comes after it.
    bool IsFree() const { return !m_held.load(std::memory_order_acquire); }
    bool Put(const void* data, unsigned long size, unsigned long long position, unsigned marksBefore);
    // batch: of kMostBytes' limit; it leaves with the buffer of the record before, cleared.
    void Take(CZelRecordBatch& batch, unsigned long long position, unsigned marksBefore);

    // The drain's, while held.
    bool IsHeld() const { return m_held.load(std::memory_order_acquire); }
    unsigned long long Position() const { return m_position; }
    unsigned MarksBefore() const { return m_marksBefore; }
    unsigned long Number() const { return m_number; }
    const char* Data() const { return m_record.Data(); }
    unsigned long Size() const { return m_record.Size(); }
    // Written, or given up: the producer may hand the next one.
    void Free() { m_held.store(false, std::memory_order_release); }

private:
    void Publish(unsigned long long position, unsigned marksBefore);

    CZelRecordBatch m_record;
    unsigned long long m_position;
    unsigned m_marksBefore;
    unsigned long m_number;
    std::atomic<bool> m_held;
};
