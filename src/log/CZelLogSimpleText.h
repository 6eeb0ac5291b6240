#pragma once

#include "zellog.h"
#include "common/CCriticalSection.h"

#include <stdarg.h>

#include <atomic>

class CZelLogManager;
class IZelRecordBatch;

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
// The log owns its stream: destruction flushes it, then releases it.
class CZelLogSimpleText : public IZelLog {
public:
    CZelLogSimpleText(IZelLogStream* stream, CZelLogManager* manager);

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

private:
    enum SourceForm { kNoSource, kSourceLeafName, kSourceWholeName };

    // S_OK when a record may be written; else E_POINTER (no stream or manager, or the
    // required argument is null) or ZELLOG_S_FILTERED (the level is off).
    ZelStatus Admit(unsigned long level, const void* required) const;

    // The body shared by the four record operations, once Admit has let the record in.
    ZelStatus WriteRecord(unsigned long level, bool timed, SourceForm sourceForm, const char* sourceFile,
                          long line, const char* format, va_list args);

    IZelLogStream* m_stream;
    // The same stream when it gathers a record's pieces into one system call; else null.
    IZelRecordBatch* m_batch;
    CZelLogManager* m_manager;
    CCriticalSection m_lock;
    std::atomic<long> m_depth;
};
