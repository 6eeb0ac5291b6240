#pragma once

#include "zellog.h"
#include "log/CZelLogSimpleText.h"

// The text log as hosts reach it: each IZelLog slot runs its CZelLogSimpleText operation
// through the library's exception guard, so that a failure inside (std::bad_alloc) comes
// back as E_OUTOFMEMORY and never as an exception. The log's lock and every record piece
// written so far are left the way a status return leaves them.
//
// A record that the level refuses is refused here, before the guard: the filtered path
// costs the level test and the null test of the format, and nothing else (in the text
// slots a few instructions of their own, see the .cpp).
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

    // Where the level test of the text slots reads the log's copy of the level mask and
    // its refusal status.
    static const size_t kLevelsAt;
    static const size_t kRefusalAt;

    // The text slots once the level is on, each reached with the slot's own arguments.
    static ZelStatus ZELLOG_CDECL WriteLog(CZelLogBoundary* self, unsigned long level, const char* format, ...);
    static ZelStatus ZELLOG_CDECL WriteLogWithSource(CZelLogBoundary* self, unsigned long level,
                                                     const char* sourceFile, long line, const char* format, ...);
    static ZelStatus ZELLOG_CDECL WriteLogTimed(CZelLogBoundary* self, unsigned long level, const char* format, ...);
    static ZelStatus ZELLOG_CDECL WriteLogTimedWithSource(CZelLogBoundary* self, unsigned long level,
                                                          const char* sourceFile, long line, const char* format,
                                                          ...);
    ZelStatus Record(unsigned long level, bool timed, CZelLogSimpleText::SourceForm sourceForm,
                     const char* sourceFile, long line, const char* format, va_list args);

    CZelLogSimpleText m_log;
};
