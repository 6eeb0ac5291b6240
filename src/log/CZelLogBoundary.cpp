#include "log/CZelLogBoundary.h"

#include "common/HotPath.h"

#include "common/BoundaryGuard.h"
#include "common/CZelProcessEnd.h"
#include "common/Win32.h"

#include <stddef.h>

// The filtered path of the four text slots. Every call of a level that is off takes it,
// so it is the level test and the null test of the format in a few instructions of their
// own: written in C++, the compiler sets up the stack frame of the writing path before
// the first test, and a filtered call then costs half as much again as a call that
// returns at once. A record whose level is on jumps to the slot's writing function with
// the caller's arguments where they are; that function is a cdecl variadic function whose
// arguments lie as the slot's do (this first), so it reads them as its own. formatAt: the
// format's place on the stack at the slot's entry.
#define ZEL_FILTERED_SLOT(formatAt, write)                                                                      \
    asm("movl 4(%%esp), %%ecx\n\t"                                                                              \
        "movl 8(%%esp), %%eax\n\t"                                                                              \
        "testl %%eax, %c[levels](%%ecx)\n\t"                                                                    \
        "jne %P[writes]\n\t"                                                                                    \
        "movl %c[refusal](%%ecx), %%eax\n\t"                                                                    \
        "cmpl $0, " formatAt "(%%esp)\n\t"                                                                      \
        "je 1f\n\t"                                                                                             \
        "ret\n"                                                                                                 \
        "1:\n\t"                                                                                                \
        "movl %[pointer], %%eax\n\t"                                                                            \
        "ret"                                                                                                   \
        :                                                                                                       \
        : [levels] "i"(kLevelsAt), [refusal] "i"(kRefusalAt), [writes] "i"(write), [pointer] "i"(E_POINTER))

// The layout of a class with a virtual table is the compiler's, and GCC's is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const size_t CZelLogBoundary::kLevelsAt = offsetof(CZelLogBoundary, m_log) + CZelLogSimpleText::kLevelsOffset;
const size_t CZelLogBoundary::kRefusalAt = offsetof(CZelLogBoundary, m_log) + CZelLogSimpleText::kRefusalOffset;
#pragma GCC diagnostic pop

// Out of line, so that the writing functions share it.
ZEL_HOT __attribute__((noinline)) ZelStatus CZelLogBoundary::Record(unsigned long level, bool timed,
                                                            CZelLogSimpleText::SourceForm sourceForm,
                                                            const char* sourceFile, long line, const char* format,
                                                            va_list args)
{
    ZelStatus refused = m_log.Admit(format);
    if (refused != S_OK)
        return refused;
    return CallGuardedStatus(
        [&] { return m_log.WriteRecord(level, timed, sourceForm, sourceFile, line, format, args); });
}

ZEL_HOT __attribute__((naked)) ZelStatus CZelLogBoundary::Log(unsigned long, const char*, ...)
{
    ZEL_FILTERED_SLOT("12", &CZelLogBoundary::WriteLog);
}

ZEL_HOT __attribute__((naked)) ZelStatus CZelLogBoundary::LogWithSource(unsigned long, const char*, long, const char*, ...)
{
    ZEL_FILTERED_SLOT("20", &CZelLogBoundary::WriteLogWithSource);
}

ZEL_HOT __attribute__((naked)) ZelStatus CZelLogBoundary::LogTimed(unsigned long, const char*, ...)
{
    ZEL_FILTERED_SLOT("12", &CZelLogBoundary::WriteLogTimed);
}

ZEL_HOT __attribute__((naked)) ZelStatus CZelLogBoundary::LogTimedWithSource(unsigned long, const char*, long, const char*,
                                                                     ...)
{
    ZEL_FILTERED_SLOT("20", &CZelLogBoundary::WriteLogTimedWithSource);
}

ZEL_HOT ZelStatus ZELLOG_CDECL CZelLogBoundary::WriteLog(CZelLogBoundary* self, unsigned long level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ZelStatus status = self->Record(level, false, CZelLogSimpleText::kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZEL_HOT ZelStatus ZELLOG_CDECL CZelLogBoundary::WriteLogWithSource(CZelLogBoundary* self, unsigned long level,
                                                           const char* sourceFile, long line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ZelStatus status = self->Record(level, false, CZelLogSimpleText::kSourceLeafName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZEL_HOT ZelStatus ZELLOG_CDECL CZelLogBoundary::WriteLogTimed(CZelLogBoundary* self, unsigned long level, const char* format,
                                                      ...)
{
    va_list args;
    va_start(args, format);
    ZelStatus status = self->Record(level, true, CZelLogSimpleText::kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZEL_HOT ZelStatus ZELLOG_CDECL CZelLogBoundary::WriteLogTimedWithSource(CZelLogBoundary* self, unsigned long level,
                                                                const char* sourceFile, long line, const char* format,
                                                                ...)
{
    va_list args;
    va_start(args, format);
    ZelStatus status = self->Record(level, true, CZelLogSimpleText::kSourceWholeName, sourceFile, line, format, args);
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
