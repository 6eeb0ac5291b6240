// end_plugin.dll: a host's plug-in that uses zellog.dll (imported, so loaded with the
// plug-in) and gives it back in its own detach when the host frees the plug-in: under the
// loader lock, which the host's FreeLibrary holds, outside zellog's own detach.
#include "EndRecords.h"
#include "reliability/HostSettings.h"
#include "exit/ExitRecord.h"
#include "zellog.h"

#include "PluginStart.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

namespace {

IZelLogManager* g_manager = NULL;
IZelLog* g_log = NULL;
int g_release = kPluginRelease;
char g_folder[MAX_PATH];
HostSettings g_settings(g_folder);
int g_startedInAttach = 0;

} // namespace

extern "C" __declspec(dllexport) int __cdecl PluginStart(const char* folder, unsigned long openFlags, int records,
                                                         int release)
{
    lstrcpynA(g_folder, folder, MAX_PATH);
    if (GetLogManager(&g_manager) != 0 || g_manager->Configure(&g_settings) != 0)
        return 4;
    g_log = g_manager->GetLog("plugin.log", openFlags);
    if (!g_log)
        return 5;
    for (int n = 0; n < records; ++n) {
        char body[160];
        ExitRecordBody(0, n, body, sizeof(body));
        if (g_log->Log(LOGLEVEL_DEBUG, "%s", body) != 0)
            return 6;
    }
    g_release = release;
    return 0;
}

extern "C" __declspec(dllexport) int __cdecl PluginStarted()
{
    return g_startedInAttach;
}

// "<openFlags> <release> <folder>" from kPluginAttachVariable.
void StartInAttach()
{
    char plan[MAX_PATH + 32];
    DWORD length = GetEnvironmentVariableA(kPluginAttachVariable, plan, sizeof(plan));
    if (length == 0 || length >= sizeof(plan))
        return;
    char* rest = plan;
    unsigned long flags = strtoul(rest, &rest, 10);
    int release = static_cast<int>(strtol(rest, &rest, 10));
    g_startedInAttach = PluginStart(rest + 1, flags, 200, release);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        StartInAttach();
    if (reason != DLL_PROCESS_DETACH || reserved || !g_manager)
        return TRUE;
    if (g_release == kPluginReleaseLog)
        g_manager->ReleaseLog(g_log);
    g_manager->Release();
    return TRUE;
}
