#include "log/CZelLogBoundary.h"

#include "common/HotPath.h"

#include "common/BoundaryGuard.h"
#include "common/CZelProcessEnd.h"
#include "common/Win32.h"

// The four text slots test the level first: every call of a level that is off ends there,
// so that test, and the null test of the format, is all a filtered record costs; the
// registers and the stack frame of the writing path are set up after it.
//
// A record that is written returns from its WriteFile through as few calls as can be:
// the stream's EndRecord, then the slot. After a system call the processor no longer
// predicts the returns of the calls made before it, so every level between the slot and
// the WriteFile costs a mispredicted return: Record is inline in each slot, and the slot
// ends a record the log left open itself.
inline __attribute__((always_inline)) ZelStatus CZelLogBoundary::Record(unsigned long level, bool timed,
                                                                        CZelLogSimpleText::SourceForm sourceForm,
                                                                        const char* sourceFile, long line,
                                                                        const char* format, va_list args)
{
    bool held = false;
    ZelStatus made = MakeRecord(level, timed, sourceForm, sourceFile, line, format, args, &held);
    return held ? m_log.EndHeldRecord(made) : made;
}

// Out of line, with the guard: the slots' filtered path needs no frame for it.
ZEL_HOT ZelStatus CZelLogBoundary::MakeRecord(unsigned long level, bool timed,
                                              CZelLogSimpleText::SourceForm sourceForm, const char* sourceFile,
                                              long line, const char* format, va_list args, bool* held)
{
    ZelStatus refused = m_log.Admit(format);
    if (refused != S_OK)
        return refused;
    return CallGuardedStatus(
        [&] { return m_log.MakeRecord(level, timed, sourceForm, sourceFile, line, format, args, held); });
}

ZEL_HOT ZelStatus CZelLogBoundary::Log(unsigned long level, const char* format, ...)
{
    if (__builtin_expect(!m_log.IsLevelOn(level), 1))
        return m_log.Refusal(format);
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, false, CZelLogSimpleText::kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZEL_HOT ZelStatus CZelLogBoundary::LogWithSource(unsigned long level, const char* sourceFile, long line,
                                                 const char* format, ...)
{
    if (__builtin_expect(!m_log.IsLevelOn(level), 1))
        return m_log.Refusal(format);
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, false, CZelLogSimpleText::kSourceLeafName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZEL_HOT ZelStatus CZelLogBoundary::LogTimed(unsigned long level, const char* format, ...)
{
    if (__builtin_expect(!m_log.IsLevelOn(level), 1))
        return m_log.Refusal(format);
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, true, CZelLogSimpleText::kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZEL_HOT ZelStatus CZelLogBoundary::LogTimedWithSource(unsigned long level, const char* sourceFile, long line,
                                                      const char* format, ...)
{
    if (__builtin_expect(!m_log.IsLevelOn(level), 1))
        return m_log.Refusal(format);
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, true, CZelLogSimpleText::kSourceWholeName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogBoundary::LogBinary(unsigned long level, ZelCaptureHandle capture, const void* data,
                                     unsigned long size, bool lineEnd)
{
    if (!m_log.IsLevelOn(level))
        return m_log.Refusal(data);
    ZelStatus refused = m_log.Admit(data);
    if (refused != S_OK)
        return refused;
    return CallGuardedStatus([&] { return m_log.WriteBinary(level, capture, data, size, lineEnd); });
}

// A capture takes memory, and its dump more: neither while the process ends.
ZelStatus CZelLogBoundary::BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle)
{
    if (CZelProcessEnd::IsEnding())
        return E_FAIL;
    return CallGuardedStatus([&] { return m_log.BeginBinary(name, dumpMode, outHandle); });
}

ZelStatus CZelLogBoundary::EndBinary(ZelCaptureHandle capture)
{
    if (CZelProcessEnd::IsEnding())
        return E_FAIL;
    return CallGuardedStatus([&] { return m_log.EndBinary(capture); });
}

void CZelLogBoundary::Release()
{
    if (CZelProcessEnd::EndInsteadOfRelease())
        return;
    delete this;
}

long CZelLogBoundary::Indent(long change)
{
    return m_log.Indent(change);
}
