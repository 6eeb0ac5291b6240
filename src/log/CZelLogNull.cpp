/*
 * Answers the record and capture calls with ZELLOG_S_OK without reading an argument, so even a
 * null format succeeds here.
 */
#include "log/CZelLogNull.h"

ZelStatus CZelLogNull::Log(unsigned long, const char*, ...) { return ZELLOG_S_OK; }

ZelStatus CZelLogNull::LogWithSource(unsigned long, const char*, long, const char*, ...) { return ZELLOG_S_OK; }

ZelStatus CZelLogNull::LogTimed(unsigned long, const char*, ...) { return ZELLOG_S_OK; }

ZelStatus CZelLogNull::LogTimedWithSource(unsigned long, const char*, long, const char*, ...)
{
    return ZELLOG_S_OK;
}

ZelStatus CZelLogNull::LogBinary(unsigned long, ZelCaptureHandle, const void*, unsigned long, bool)
{
    return ZELLOG_S_OK;
}

// The handle variable is left as it was: no capture exists.
ZelStatus CZelLogNull::BeginBinary(const char*, unsigned long, ZelCaptureHandle*) { return ZELLOG_S_OK; }

// Takes any value, since BeginBinary gives out no handle to check against.
ZelStatus CZelLogNull::EndBinary(ZelCaptureHandle) { return ZELLOG_S_OK; }

// The object must come from plain new, and its pointer is dead afterwards.
void CZelLogNull::Release() { delete this; }

long CZelLogNull::Indent(long) { return 0; }
