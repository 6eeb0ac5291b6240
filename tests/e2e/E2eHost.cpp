// A host program for the end-to-end tests: loads zellog.dll as a host would, configures
// it on the folder given as its argument, writes a fixed set of records to one log that
// goes to a file and to the debugger, and lets go of everything. Its exit code counts
// the calls whose status was not the expected one.
#include "support/FakeSettings.h"

#include <windows.h>

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    HMODULE dll = LoadLibraryA("zellog.dll");
    if (!dll)
        return 101;
    PFN_GetLogManager get =
        reinterpret_cast<PFN_GetLogManager>(reinterpret_cast<void*>(GetProcAddress(dll, "GetLogManager")));
    IZelLogManager* manager = NULL;
    get(&manager);
    FakeSettings settings{{"LogPath", argv[1]}, {"LevelAll", "Yes"}};
    int wrong = manager->Configure(&settings) == 0 ? 0 : 1;
    IZelLog* log = manager->GetLog("e2e.log", 0);
    if (!log)
        return 102;

    auto expect = [&wrong](ZelStatus status, ZelStatus expected) { wrong += status != expected; };
    expect(log->Log(LOGLEVEL_DEBUG, "plain %d %s", 1, "one"), 0);
    log->Indent(1);
    expect(log->LogWithSource(LOGLEVEL_ERROR, "C:\\src\\dev.cpp", 42, "with %s", "source"), 0);
    log->Indent(0);
    expect(log->LogTimed(LOGLEVEL_TIMING, "timed %u", 7u), 0);
    expect(log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, "C:\\src\\dev.cpp", -3, "%s", "whole name"), 0);
    expect(log->Log(LOGLEVEL_FREETEXT, "%s", ""), 0);
    expect(log->Log(0x40, "unknown"), 0);
    expect(log->Log(0, "never written"), ZELLOG_S_FILTERED);

    manager->ReleaseLog(log);
    wrong += manager->Release() != 0;
    FreeLibrary(dll);
    return wrong;
}
