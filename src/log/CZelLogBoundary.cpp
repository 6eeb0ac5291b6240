#include "log/CZelLogBoundary.h"

#include "common/BoundaryGuard.h"
#include "common/Win32.h"

ZelStatus CZelLogBoundary::Record(unsigned long level, bool timed, CZelLogSimpleText::SourceForm sourceForm,
                                  const char* sourceFile, long line, const char* format, va_list args)
{
    return CallGuardedStatus(
        [&] { return m_log.WriteRecord(level, timed, sourceForm, sourceFile, line, format, args); });
}

ZelStatus CZelLogBoundary::Log(unsigned long level, const char* format, ...)
{
    ZelStatus refused = m_log.Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, false, CZelLogSimpleText::kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogBoundary::LogWithSource(unsigned long level, const char* sourceFile, long line, const char* format,
                                         ...)
{
    ZelStatus refused = m_log.Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, false, CZelLogSimpleText::kSourceLeafName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogBoundary::LogTimed(unsigned long level, const char* format, ...)
{
    ZelStatus refused = m_log.Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, true, CZelLogSimpleText::kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogBoundary::LogTimedWithSource(unsigned long level, const char* sourceFile, long line,
                                              const char* format, ...)
{
    ZelStatus refused = m_log.Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = Record(level, true, CZelLogSimpleText::kSourceWholeName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogBoundary::LogBinary(unsigned long level, ZelCaptureHandle capture, const void* data,
                                     unsigned long size, bool lineEnd)
{
    ZelStatus refused = m_log.Admit(level, data);
    if (refused != S_OK)
        return refused;
    return CallGuardedStatus([&] { return m_log.WriteBinary(level, capture, data, size, lineEnd); });
}

ZelStatus CZelLogBoundary::BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle)
{
    return CallGuardedStatus([&] { return m_log.BeginBinary(name, dumpMode, outHandle); });
}

ZelStatus CZelLogBoundary::EndBinary(ZelCaptureHandle capture)
{
    return CallGuardedStatus([&] { return m_log.EndBinary(capture); });
}

void CZelLogBoundary::Release()
{
    delete this;
}

long CZelLogBoundary::Indent(long change)
{
    return m_log.Indent(change);
}
