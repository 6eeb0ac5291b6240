// Host code that writes a record while the process ends: a DLL whose detach logs into the
// log it was given, after Windows has ended every other thread. Loaded after the library,
// it is detached before it.
#include "zellog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

IZelLog* g_log = NULL;

} // namespace

extern "C" __declspec(dllexport) void ExitLoggerArm(IZelLog* log)
{
    g_log = log;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved && g_log)
        g_log->Log(LOGLEVEL_DEBUG, "written at the process's end");
    return TRUE;
}
