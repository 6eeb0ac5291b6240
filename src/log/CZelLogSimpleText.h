#pragma once

#include "zellog.h"
#include "common/CCriticalSection.h"
#include "manager/CZelLogManager.h"

#include <stdarg.h>

#include <atomic>
#include <map>
#include <memory>

class CBinaryCapture;
class CZelLogStreamBase;

// A named log writing text records to its one stream, filtered by the manager's levels.
//
// A record is several writes, one per piece: indentation, level prefix, [timestamp],
// [source "name: line "], message, CR LF; empty pieces are still written, with length 0.
// The message is formatted by the C runtime's printf rules (msvcrt's, as hosts built with
// Microsoft's compiler expect) and cut after its first 99,998 characters; it ends at the
// first zero byte it holds.
//
// A null source file name is written as an empty name (the piece begins with ": ").
// A source piece longer than 99,998 characters is cut there like a message, so the line
// number of a name that long may be lost; the message follows as usual.
//
// Binary data: LogBinary without a capture writes indentation, prefix, the caller's bytes
// as they are and, if asked, CR LF. With a capture from BeginBinary it appends the bytes
// to that capture, which EndBinary writes as a dump (separate file, raw block, hex block).
// BeginBinary refuses a null name or handle variable with E_POINTER and creates nothing.
//
// The log owns its stream: destruction flushes it, then releases it, then discards the
// captures still open without dumping them.
class CZelLogSimpleText : public IZelLog {
public:
    CZelLogSimpleText(CZelLogStreamBase* stream, CZelLogManager* manager);

    CZelLogSimpleText(const CZelLogSimpleText&) = delete;
    CZelLogSimpleText& operator=(const CZelLogSimpleText&) = delete;

    ZelStatus ZELLOG_CDECL Log(unsigned long level, const char* format, ...) override;
    ZelStatus ZELLOG_CDECL LogWithSource(unsigned long level, const char* sourceFile, long line,
                                         const char* format, ...) override;
    ZelStatus ZELLOG_CDECL LogTimed(unsigned long level, const char* format, ...) override;
    ZelStatus ZELLOG_CDECL LogTimedWithSource(unsigned long level, const char* sourceFile, long line,
                                              const char* format, ...) override;
    ZelStatus LogBinary(unsigned long level, ZelCaptureHandle capture, const void* data, unsigned long size,
                        bool lineEnd) override;
    ZelStatus BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle) override;
    ZelStatus EndBinary(ZelCaptureHandle capture) override;
    void Release() override;
    long Indent(long change) override;

protected:
    ~CZelLogSimpleText() override;

    // One piece each, one Write each; the caller holds the lock. Each returns the
    // stream's status unchanged.
    ZelStatus WriteIndentation();
    ZelStatus WriteLevelPrefix(unsigned long level);
    ZelStatus WriteTimestamp();
    ZelStatus WriteLineEnd();

    // A capture's dump, in the order file, raw, hex, each block when its mode bit is set.
    // Always 0: nothing of the dump is reported to its caller.
    ZelStatus WriteBinaryDump(const void* data, unsigned long size, const char* name, unsigned long mode);
    // Lines of 16 bytes: hex area of 48 characters, then the characters between bars.
    // E_FAIL when a line could not be written; no line is written after it.
    ZelStatus WriteHexDump(const void* data, unsigned long size);

private:
    enum SourceForm { kNoSource, kSourceLeafName, kSourceWholeName };

    // S_OK when a record may be written; else E_POINTER (no stream or manager, or the
    // required argument is null) or ZELLOG_S_FILTERED (the level is off).
    //
    // Decided before the log's lock and before anything is set up for the record: the
    // stream and manager pointers change only in the destructor and the level mask is
    // one word read whole, so a refusal waits for no other thread's record and no caller
    // can tell the difference. The manager's own test is called directly, so it inlines.
    ZelStatus Admit(unsigned long level, const void* required) const
    {
        if (!m_stream || !m_manager || !required)
            return E_POINTER;
        if (!m_manager->CZelLogManager::IsLevelEnabled(level))
            return ZELLOG_S_FILTERED;
        return S_OK;
    }

    // The body shared by the four record operations, once Admit has let the record in.
    ZelStatus WriteRecord(unsigned long level, bool timed, SourceForm sourceForm, const char* sourceFile,
                          long line, const char* format, va_list args);
    void WriteDumpFile(const void* data, unsigned long size, const char* name);
    ZelStatus WriteText(const char* text);
    void DiscardCaptures();

    CZelLogStreamBase* m_stream;
    CZelLogManager* m_manager;
    CCriticalSection m_lock;
    // The open captures by handle; the log owns them.
    std::map<ZelCaptureHandle, std::unique_ptr<CBinaryCapture>> m_captures;
    std::atomic<long> m_depth;
};
