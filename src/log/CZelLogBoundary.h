#pragma once

#include "zellog.h"
#include "log/CZelLogSimpleText.h"

// The text log as hosts reach it: each IZelLog slot runs its CZelLogSimpleText operation
// through the library's exception guard, so that a failure inside (std::bad_alloc) comes
// back as E_OUTOFMEMORY and never as an exception. The log's lock and every record piece
// written so far are left the way a status return leaves them.
//
// A record that the level refuses is refused here, before the guard: the filtered path
// costs the level test and the null test of the format, and nothing else.
class CZelLogBoundary final : public IZelLog {
public:
    CZelLogBoundary(CZelLogStreamBase* stream, IZelLogOwner* owner, bool timestampAll = false) noexcept
        : m_log(stream, owner, timestampAll)
    {
    }

    CZelLogBoundary(const CZelLogBoundary&) = delete;
    CZelLogBoundary& operator=(const CZelLogBoundary&) = delete;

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

    // The owner's new level mask (see CZelLogSimpleText::SetLevels).
    void SetLevels(unsigned long mask) { m_log.SetLevels(mask); }

private:
    ~CZelLogBoundary() override {}

    // The text slots once the level is on: Record, inline in each, makes the record through
    // MakeRecord, which runs the log's part under the guard, and ends a record left open.
    ZelStatus Record(unsigned long level, bool timed, CZelLogSimpleText::SourceForm sourceForm,
                     const char* sourceFile, long line, const char* format, va_list args);
    __attribute__((noinline)) ZelStatus MakeRecord(unsigned long level, bool timed,
                                                   CZelLogSimpleText::SourceForm sourceForm, const char* sourceFile,
                                                   long line, const char* format, va_list args, bool* held);

    CZelLogSimpleText m_log;
};
