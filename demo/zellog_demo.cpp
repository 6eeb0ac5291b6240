// A small host: loads zellog.dll, takes the manager and shows its state.
#include <windows.h>

#include "zellog.h"

#include <stdio.h>

int main()
{
    HMODULE dll = LoadLibraryA("zellog.dll");
    if (!dll) {
        fprintf(stderr, "zellog_demo: cannot load zellog.dll (error %lu)\n", GetLastError());
        return 1;
    }
    PFN_GetLogManager getLogManager =
        reinterpret_cast<PFN_GetLogManager>(reinterpret_cast<void*>(GetProcAddress(dll, "GetLogManager")));
    if (!getLogManager) {
        fprintf(stderr, "zellog_demo: zellog.dll has no GetLogManager export\n");
        return 1;
    }
    IZelLogManager* manager = NULL;
    getLogManager(&manager);
    printf("manager %p\n", static_cast<void*>(manager));
    const struct { const char* name; unsigned long bit; } levels[] = {
        {"ERROR", LOGLEVEL_ERROR}, {"DEBUG", LOGLEVEL_DEBUG}, {"BINARY", LOGLEVEL_BINARY},
        {"ENTRY_EXIT", LOGLEVEL_ENTRY_EXIT}, {"TIMING", LOGLEVEL_TIMING}, {"FREETEXT", LOGLEVEL_FREETEXT},
    };
    for (const auto& level : levels)
        printf("  level %-10s %s\n", level.name, manager->IsLevelEnabled(level.bit) ? "on" : "off");
    printf("  output file      %s\n", manager->IsOutputEnabled(LOGOUTPUT_FILE) ? "on" : "off");
    printf("  output debugger  %s\n", manager->IsOutputEnabled(LOGOUTPUT_WIN32DEBUG) ? "on" : "off");
    printf("released, count now %ld\n", manager->Release());
    FreeLibrary(dll);
    return 0;
}
