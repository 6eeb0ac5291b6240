// A host's records, whose formats the compiler checks against their values through the
// header's format attributes. Compiled as it is, it must build cleanly with
// -Werror=format; compiled with ZELLOG_FORMAT_MISMATCH=n, slot n (1 to 4) gets a value
// that does not fit its format and the compile must fail.
#include "zellog.h"

#ifndef ZELLOG_FORMAT_MISMATCH
#define ZELLOG_FORMAT_MISMATCH 0
#endif

void WriteRecords(IZelLog* log, const char* device, int port, long long bytes)
{
    // msvcrt's conversions, %I64d among them, are the ones the DLL formats with.
    log->Log(LOGLEVEL_DEBUG, "connected to %s on port %d", device, port);
    log->LogWithSource(LOGLEVEL_ERROR, __FILE__, __LINE__, "%I64d bytes lost", bytes);
    log->LogTimed(LOGLEVEL_TIMING, "took %lu ms", 15UL);
    log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, __FILE__, __LINE__, "%c%s", 'x', "y");
#if ZELLOG_FORMAT_MISMATCH == 1
    log->Log(LOGLEVEL_DEBUG, "port %s", 42);
#elif ZELLOG_FORMAT_MISMATCH == 2
    log->LogWithSource(LOGLEVEL_ERROR, __FILE__, __LINE__, "port %s", 42);
#elif ZELLOG_FORMAT_MISMATCH == 3
    log->LogTimed(LOGLEVEL_TIMING, "%d ms", "fifteen");
#elif ZELLOG_FORMAT_MISMATCH == 4
    log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, __FILE__, __LINE__, "%s", port);
#endif
}
