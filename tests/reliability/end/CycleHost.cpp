// A host that loads and frees the library again and again with asynchronous logs open,
// on a loaded machine: the process is kept to two processors, where six threads spin
// meanwhile, so that a writer thread of the lowest priority is often pushed off its
// processor on its way out. Built apart from the library: it loads the DLL named on its
// command line.
//
//   end_cycle_host <dll> <folder> <cycles>
//       Each cycle: LoadLibrary, GetLogManager, Configure, 8 asynchronous logs
//       (cycle<i>.log, appended to, so the cycles add up), one record in each, and
//       FreeLibrary with every reference still held: the library's detach ends it all.
//
// Records: CycleRecordBody(cycle, log). Exit codes: 42 all cycles done; 2 to 9 a failure
// (7: the process could not be kept to two processors).
#include "EndRecords.h"
#include "reliability/HostLibrary.h"
#include "reliability/HostSettings.h"
#include "zellog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

const int kLogs = 8;
const int kBusyThreads = 6;

volatile LONG g_spins = 0;

DWORD WINAPI Spin(LPVOID)
{
    for (;;)
        InterlockedIncrement(&g_spins);
}

// The lowest two processors the process may use.
bool KeepToTwoProcessors()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return false;
    DWORD_PTR two = 0;
    int found = 0;
    for (DWORD_PTR bit = 1; bit != 0 && found < 2; bit <<= 1) {
        if (process & bit) {
            two |= bit;
            ++found;
        }
    }
    if (found < 2 || !SetProcessAffinityMask(GetCurrentProcess(), two))
        return false;
    return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process == two;
}

int Cycle(const char* dll, HostSettings* settings, int cycle)
{
    HMODULE library = LoadLibraryA(dll);
    if (!library)
        return 3;
    IZelLogManager* manager = ManagerOf(library);
    if (!manager || manager->Configure(settings) != 0)
        return 4;
    for (int i = 0; i < kLogs; ++i) {
        char name[32], body[64];
        snprintf(name, sizeof(name), "cycle%d.log", i);
        IZelLog* log = manager->GetLog(name, LOGOPEN_ASYNC | LOGOPEN_APPEND);
        if (!log)
            return 5;
        CycleRecordBody(cycle, i, body, sizeof(body));
        if (log->Log(LOGLEVEL_DEBUG, "%s", body) != 0)
            return 6;
    }
    FreeLibrary(library);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    int cycles = atoi(argv[3]);
    if (!KeepToTwoProcessors())
        return 7;
    for (int t = 0; t < kBusyThreads; ++t) {
        HANDLE thread = CreateThread(NULL, 0, Spin, NULL, 0, NULL);
        if (!thread)
            return 8;
        CloseHandle(thread);
    }
    HostSettings settings(argv[2]);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        int failed = Cycle(argv[1], &settings, cycle);
        if (failed != 0)
            return failed;
    }
    ExitProcess(42);
}
