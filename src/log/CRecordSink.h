#pragma once

#include "zellog.h"
#include "streams/CZelRecordBatch.h"

#include <stdarg.h>
#include <stddef.h>

class CZelLogStreamBase;

// Where the pieces of one record go, in their order.
// - Into the stream's batch (from BeginRecord): appended while it has room, and a piece it
//   cannot take is written to the stream by itself, after what was gathered before it.
// - Into a fixed buffer (the caller's stack): appended while they fit; a piece that does
//   not fit marks the sink overflowed and nothing more is taken, for the record to be
//   made again elsewhere.
// - Otherwise each piece is a Write of its own.
// Each Put returns the status its piece got (a piece taken into a buffer: S_OK).
//
// A formatted piece follows the C runtime's printf rules (msvcrt's, as hosts built with
// Microsoft's compiler expect), is cut after its first kMaxPieceChars characters and ends
// at the first zero byte it holds. It is formatted once, straight into the batch when the
// batch has room for the longest piece; a batch with less room is tried as it is, and
// grown to that room if the piece does not fit, so a log formats a long piece twice only
// the first time.
class CRecordSink {
public:
    static const size_t kMaxPieceChars = 99998;

    CRecordSink(CZelLogStreamBase* stream, CZelRecordBatch* batch)
        : m_stream(stream), m_batch(batch), m_fixed(NULL), m_room(0), m_size(0), m_overflowed(false)
    {
    }
    CRecordSink(char* buffer, size_t size)
        : m_stream(NULL), m_batch(NULL), m_fixed(buffer), m_room(size), m_size(0), m_overflowed(false)
    {
    }

    CRecordSink(const CRecordSink&) = delete;
    CRecordSink& operator=(const CRecordSink&) = delete;

    // Inline for the common case, a piece the batch takes.
    ZelStatus Put(const void* data, unsigned long size)
    {
        if (m_batch && m_batch->Add(data, size))
            return ZELLOG_S_OK;
        return PutElsewhere(data, size);
    }
    ZelStatus PutFormatted(const char* format, va_list args);
    ZelStatus PutFormattedOf(const char* format, ...);
    // Three pieces, short ones of fewer than 16 bytes before and after a formatted one, in
    // one pass where they go: into the batch or the fixed buffer when they fit whole
    // (with the formatted piece's usual rules); false, with nothing put, when they do not,
    // or into a sink that writes each piece, whose pieces are Writes of their own.
    bool PutFramed(const char* before, unsigned long beforeSize, const char* format, va_list args,
                   const char* after, unsigned long afterSize);

    // The fixed buffer's record.
    bool Overflowed() const { return m_overflowed; }
    const char* Text() const { return m_fixed; }
    unsigned long Size() const { return static_cast<unsigned long>(m_size); }

private:
    ZelStatus PutElsewhere(const void* data, unsigned long size);
    bool PutFormattedInBatch(const char* format, va_list args);
    ZelStatus PutFormattedLong(const char* format, va_list args);

    CZelLogStreamBase* m_stream;
    CZelRecordBatch* m_batch;
    char* m_fixed;
    size_t m_room;
    size_t m_size;
    bool m_overflowed;
};
