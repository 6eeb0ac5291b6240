// Compiled with the strictest warnings a host may build with, the header found through -I
// (as pkg-config passes it) rather than as a system header: nothing of zellog.h, its
// constants and its macros included, may warn.
#include "zellog.h"

ZelStatus UseTheHeader(IZelLogManager* manager, const char* name, long count)
{
    IZelLog* log = manager->GetLog(name, LOGOPEN_ASYNC);
    if (!log)
        return ZELLOG_E_POINTER;
    ZelStatus status = ZELLOG_LOG_AT(log, LOGLEVEL_ERROR, "%ld of %s", count, ZELLOG_VERSION_STRING);
    if (status == ZELLOG_E_FAIL || status == ZELLOG_E_INVALIDARG || status == ZELLOG_E_OUTOFMEMORY)
        return status;
    ZELLOG_LOG_TIMED_AT(log, LOGLEVEL_DEBUG | LOGLEVEL_TIMING, "%s", ZelSourceFileName("C:\\src/a.cpp"));
    log->LogTimed(LOGLEVEL_ENTRY_EXIT, "depth %ld", log->Indent(1));
    if (!manager->IsLevelEnabled(LOGLEVEL_BINARY) || !manager->IsOutputEnabled(LOGOUTPUT_FILE))
        return ZELLOG_S_FILTERED;
    ZelCaptureHandle capture = 0;
    log->BeginBinary("a.bin", LOGDUMP_HEX | LOGDUMP_RAW | LOGDUMP_FILE, &capture);
    log->LogBinary(LOGLEVEL_BINARY, capture, name, 1, false);
    log->EndBinary(capture);
    return manager->ReleaseLog(log) == ZELLOG_S_OK && ZELLOG_VERSION_MAJOR == 1 ? ZELLOG_S_OK : ZELLOG_E_FAIL;
}
