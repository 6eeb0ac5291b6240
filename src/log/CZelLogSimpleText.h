#pragma once

#include "zellog.h"
#include "common/CCriticalSection.h"
#include "log/IZelLogOwner.h"

#include <stdarg.h>

#include <atomic>
#include <map>
#include <memory>

class CBinaryCapture;
class CZelLogStreamBase;

// A named log writing text records to its one stream, filtered by its owner's levels.
// The host reaches it through CZelLogBoundary, which turns what may fail here (an
// allocation: std::bad_alloc) into statuses.
//
// A record is several writes, one per piece: indentation, level prefix, [timestamp],
// [source "name: line "], message, CR LF; empty pieces are still written, with length 0.
// The message is formatted by the C runtime's printf rules (msvcrt's, as hosts built with
// Microsoft's compiler expect) and cut after its first 99,998 characters; it ends at the
// first zero byte it holds. An indentation deeper than kMaxIndentTabs is written as that
// many tabs: it comes from one fixed buffer, so no depth costs memory.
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

    CZelLogSimpleText(CZelLogStreamBase* stream, IZelLogOwner* owner) noexcept;
    ~CZelLogSimpleText();

    CZelLogSimpleText(const CZelLogSimpleText&) = delete;
    CZelLogSimpleText& operator=(const CZelLogSimpleText&) = delete;

    // S_OK when a record may be written; else E_POINTER (no stream or owner, or the
    // required argument is null) or ZELLOG_S_FILTERED (the level is off).
    //
    // Decided before the log's lock and before anything is set up for the record: the
    // stream and owner pointers change only in the destructor and the level mask is one
    // word read whole, so a refusal waits for no other thread's record and no caller can
    // tell the difference.
    ZelStatus Admit(unsigned long level, const void* required) const
    {
        if (!m_stream || !m_owner || !required)
            return E_POINTER;
        if (!m_owner->IsLevelEnabled(level))
            return ZELLOG_S_FILTERED;
        return S_OK;
    }

    // The operations, each after Admit let it in where it writes a record.
    ZelStatus WriteRecord(unsigned long level, bool timed, SourceForm sourceForm, const char* sourceFile,
                          long line, const char* format, va_list args);
    ZelStatus WriteBinary(unsigned long level, ZelCaptureHandle capture, const void* data, unsigned long size,
                          bool lineEnd);
    ZelStatus BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle);
    ZelStatus EndBinary(ZelCaptureHandle capture);
    long Indent(long change);

private:
    // One piece each, one Write each; the caller holds the lock. Each returns the
    // stream's status unchanged.
    ZelStatus WriteIndentation();
    ZelStatus WriteLevelPrefix(unsigned long level);
    ZelStatus WriteTimestamp();
    ZelStatus WriteLineEnd();

    // A capture's dump, in the order file, raw, hex, each block when its mode bit is set.
    // Nothing of the dump's writes is reported to its caller.
    void WriteBinaryDump(const void* data, unsigned long size, const char* name, unsigned long mode);
    // Lines of 16 bytes: hex area of 48 characters, then the characters between bars.
    // No line is written after one that could not be.
    void WriteHexDump(const void* data, unsigned long size);
    void WriteDumpFile(const void* data, unsigned long size, const char* name);
    ZelStatus WriteText(const char* text);
    void DiscardCaptures();

    CZelLogStreamBase* m_stream;
    IZelLogOwner* m_owner;
    CCriticalSection m_lock;
    // The open captures by handle; the log owns them.
    std::map<ZelCaptureHandle, std::unique_ptr<CBinaryCapture>> m_captures;
    std::atomic<long> m_depth;
};
