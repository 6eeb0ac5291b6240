#pragma once

#include "zellog.h"
#include "common/CCriticalSection.h"
#include "common/Win32.h"
#include "log/IZelLogOwner.h"

#include <stdarg.h>

#include <atomic>
#include <map>
#include <memory>

class CBinaryCapture;
class CRecordSink;
class CZelLogStreamBase;

// A named log writing text records to its one stream, filtered by its owner's levels.
// The host reaches it through CZelLogBoundary, which turns what may fail here (an
// allocation: std::bad_alloc) into statuses.
//
// A record is its pieces in order: indentation, level prefix, [timestamp], [source
// "name: line "], message, CR LF; empty pieces are still written, with length 0. The
// timestamp is in the timed records, and in every text record of a log made with
// timestampAll (binary records and dumps never have one). To a
// stream that gathers records they are appended in its batch (see CZelLogStreamBase), to
// any other one each is a Write. The message is formatted by the C runtime's printf rules
// and cut after its first 99,998 characters; it ends at the first zero byte it holds (see
// CRecordSink). An indentation deeper than kMaxIndentTabs is written as that many tabs: it
// comes from one fixed buffer, so no depth costs memory.
//
// Records are kept whole by the stream where the stream holds its records (a file
// stream): the log then takes no lock of its own for a text record, and a record that
// finds the stream busy with another thread's is made on the caller's stack meanwhile
// and handed over whole, so that threads sharing a log format in parallel. For any other
// stream the log's lock is held for the whole record.
//
// A null source file name is written as an empty name (the piece begins with ": ").
// A source piece longer than 99,998 characters is cut there like a message, so the line
// number of a name that long may be lost; the message follows as usual.
//
// Binary data: WriteBinary without a capture writes indentation, prefix, the caller's
// bytes as they are and, if asked, CR LF. With a capture from BeginBinary it appends the
// bytes to that capture, which EndBinary writes as a dump (separate file, raw block, hex
// block). BeginBinary refuses a null name or handle variable with E_POINTER and creates
// nothing.
//
// The log owns its stream: destruction flushes it, then releases it, then discards the
// captures still open without dumping them.
class CZelLogSimpleText {
public:
    enum SourceForm { kNoSource, kSourceLeafName, kSourceWholeName };

    // The most tabs an indentation is written with.
    static const long kMaxIndentTabs = 4096;

    // timestampAll: every text record carries the timestamp, as the timed ones do.
    CZelLogSimpleText(CZelLogStreamBase* stream, IZelLogOwner* owner, bool timestampAll = false) noexcept;
    ~CZelLogSimpleText();

    CZelLogSimpleText(const CZelLogSimpleText&) = delete;
    CZelLogSimpleText& operator=(const CZelLogSimpleText&) = delete;

    // The first test of every record call, before anything is set up for it: whether the
    // level is on, by the log's copy of its owner's level mask (see SetLevels).
    bool IsLevelOn(unsigned long level) const { return (level & m_levels.load(std::memory_order_relaxed)) != 0; }
    // The status of a record whose level is off: E_POINTER when it could not have been
    // written anyway (no stream or owner, or the required argument is null), else
    // ZELLOG_S_FILTERED.
    ZelStatus Refusal(const void* required) const { return required ? m_refusal : E_POINTER; }
    // S_OK when a record whose level is on may be written; E_POINTER as for Refusal.
    //
    // Both are decided before any lock: the stream and owner pointers change only in the
    // destructor and the level mask is one word read whole, so a refusal waits for no
    // other thread's record and no caller can tell the difference.
    ZelStatus Admit(const void* required) const { return required && m_writable ? S_OK : E_POINTER; }

    // The owner's level mask, whenever it changes: the owner calls it under the lock under
    // which it changes the mask and hands out new logs, so no change is missed.
    void SetLevels(unsigned long mask) { m_levels.store(mask, std::memory_order_relaxed); }

    // Where the level test reads, for the host-facing slots that make it in a few
    // instructions of their own (CZelLogBoundary).
    static const size_t kLevelsOffset = 0;
    static const size_t kRefusalOffset = 4;

    // The operations, each after Admit let it in where it writes a record.
    ZelStatus WriteRecord(unsigned long level, bool timed, SourceForm sourceForm, const char* sourceFile,
                          long line, const char* format, va_list args);
    ZelStatus WriteBinary(unsigned long level, ZelCaptureHandle capture, const void* data, unsigned long size,
                          bool lineEnd);
    ZelStatus BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle);
    ZelStatus EndBinary(ZelCaptureHandle capture);
    long Indent(long change);

private:
    // What a text record writes before its message, fixed when the call begins.
    struct RecordHead {
        long depth;
        unsigned long level;
        bool timed;
        SYSTEMTIME time;
        SourceForm sourceForm;
        const char* sourceName;
        long line;
    };

    ZelStatus WriteRecordLocked(const RecordHead& head, const char* format, va_list args);
    ZelStatus WriteRecordWhileBusy(const RecordHead& head, const char* format, va_list args);
    ZelStatus WriteRecordPieces(CRecordSink& sink, const RecordHead& head, const char* format, va_list args);

    // One piece each. Each returns the status its piece got, unchanged.
    ZelStatus WriteIndentation(CRecordSink& sink, long depth);
    ZelStatus WriteLevelPrefix(CRecordSink& sink, unsigned long level);
    ZelStatus WriteTimestamp(CRecordSink& sink, const SYSTEMTIME& time);
    ZelStatus WriteLineEnd(CRecordSink& sink);

    // A capture's dump, in the order file, raw, hex, each block when its mode bit is set.
    // Nothing of the dump's writes is reported to its caller.
    void WriteBinaryDump(CRecordSink& sink, const void* data, unsigned long size, const char* name,
                         unsigned long mode);
    // Lines of 16 bytes: hex area of 48 characters, then the characters between bars.
    // No line is written after one that could not be.
    void WriteHexDump(CRecordSink& sink, const void* data, unsigned long size);
    void WriteDumpFile(CRecordSink& sink, const void* data, unsigned long size, const char* name);
    ZelStatus WriteText(CRecordSink& sink, const char* text);
    void DiscardCaptures();

    // The owner's level mask, copied (none without an owner), and what a refusal by level
    // returns: first, where the level test finds them (kLevelsOffset, kRefusalOffset).
    std::atomic<unsigned long> m_levels;
    ZelStatus m_refusal;
    CZelLogStreamBase* m_stream;
    IZelLogOwner* m_owner;
    // Both a stream and an owner; the stream keeps its records whole itself.
    bool m_writable;
    bool m_streamHoldsRecords;
    bool m_timestampAll;
    CCriticalSection m_lock;
    // The open captures by handle; the log owns them.
    std::map<ZelCaptureHandle, std::unique_ptr<CBinaryCapture>> m_captures;
    std::atomic<long> m_depth;
};
