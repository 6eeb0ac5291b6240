// A host that ends its process while the library still holds records, releasing nothing.
// Built apart from the library: it loads the DLL named on its command line.
//
//   exit_host <dll> <folder> hold <seam point> <records before> <records after>
//       One asynchronous log. The writer thread is stopped at the seam (zellog_seams.dll)
//       while it copies the records written before; the others are written while it is
//       stopped; then ExitProcess.
//   exit_host <dll> <folder> heldatexit <seam point>
//       One synchronous log rotating at 1 KiB; its writing thread is stopped at the seam
//       inside the rotation (zellog_seams.dll), holding the log's file; then ExitProcess,
//       and exit_logger.dll writes a record into the same log from its detach.
//   exit_host <dll> <folder> busy <logs> <threads> <milliseconds> <exitprocess|exit|return>
//             [probe] [maxkb=<KiB>]
//       Threads write without pause into the asynchronous logs; after the time the main
//       thread writes how many records each thread had back (counts.txt) and ends the
//       process the given way. With probe, exit_probe.dll counts what the library calls
//       while the process ends (probe.txt). With maxkb, the logs rotate at that size.
//
// Records: "DEBUG: t<thread> n<number>" and a filler; thread t's record n goes to log
// n % logs, named log<i>.log. Exit codes: 42 ExitProcess, 43 exit(), 44 return; 2 to 9
// for a failure before the end.
#include "zellog.h"

#include "reliability/HostLibrary.h"
#include "reliability/HostSettings.h"

#include "ExitRecord.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int kMaxLogs = 64;
const int kMaxThreads = 16;

IZelLog* g_logs[kMaxLogs];
int g_logCount = 0;
volatile LONG g_returned[kMaxThreads];
HANDLE g_go = NULL;

DWORD WINAPI Writer(LPVOID parameter)
{
    int thread = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
    WaitForSingleObject(g_go, INFINITE);
    for (int n = 0;; ++n) {
        char text[160];
        ExitRecordBody(thread, n, text, sizeof(text));
        if (g_logs[n % g_logCount]->Log(LOGLEVEL_DEBUG, "%s", text) != 0)
            ExitProcess(8);
        InterlockedExchange(&g_returned[thread], n + 1);
    }
}

void WriteText(const char* path, const char* text)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, NULL);
    CloseHandle(file);
}

DWORD WINAPI SyncWriter(LPVOID parameter)
{
    IZelLog* log = static_cast<IZelLog*>(parameter);
    for (int n = 0;; ++n) {
        char text[160];
        ExitRecordBody(0, n, text, sizeof(text));
        if (log->Log(LOGLEVEL_DEBUG, "%s", text) != 0)
            ExitProcess(8);
    }
}

typedef void (*ExitLoggerArmFn)(IZelLog*);
typedef BOOL (*ProbeInstallFn)(HMODULE, const char*);
typedef void (*ProbeArmFn)();

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const char* dll = argv[1];
    const char* folder = argv[2];
    const char* mode = argv[3];
    bool probe = false;
    const char* maxKiB = NULL;
    for (int i = 8; i < argc; ++i) {
        if (strcmp(argv[i], "probe") == 0)
            probe = true;
        else if (strncmp(argv[i], "maxkb=", 6) == 0)
            maxKiB = argv[i] + 6;
    }

    // Loaded first, it is detached last: after the library's own end.
    HMODULE probeDll = probe ? LoadLibraryA("exit_probe.dll") : NULL;
    if (probe && !probeDll)
        return 3;
    HMODULE library = LoadLibraryA(dll);
    if (!library)
        return 3;
    IZelLogManager* manager = ManagerOf(library);
    if (!manager)
        return 4;
    bool heldAtExit = strcmp(mode, "heldatexit") == 0;
    if (heldAtExit)
        maxKiB = "1";
    HostSettings settings(folder, maxKiB);
    if (manager->Configure(&settings) != 0)
        return 4;

    HostSeams seams = SeamsOf(library);
    if (strcmp(mode, "hold") == 0 && argc == 7) {
        IZelLog* log = manager->GetLog("exit.log", LOGOPEN_ASYNC);
        if (!seams.holdAt || !seams.waitUntilHeld || !log)
            return 5;
        int point = atoi(argv[4]);
        seams.holdAt(point);
        int before = atoi(argv[5]);
        int after = atoi(argv[6]);
        for (int n = 0; n < before + after; ++n) {
            // The writer stays where it is held while the process ends.
            if (n == before && !seams.waitUntilHeld(point, 20000))
                return 6;
            char text[160];
            ExitRecordBody(0, n, text, sizeof(text));
            if (log->Log(LOGLEVEL_DEBUG, "%s", text) != 0)
                return 7;
        }
        ExitProcess(42);
    }

    if (heldAtExit && argc == 5) {
        IZelLog* log = manager->GetLog("held.log", 0);
        if (!seams.holdAt || !seams.waitUntilHeld || !log)
            return 5;
        int point = atoi(argv[4]);
        seams.holdAt(point);
        CloseHandle(CreateThread(NULL, 0, SyncWriter, log, 0, NULL));
        if (!seams.waitUntilHeld(point, 20000))
            return 6;
        HMODULE logger = LoadLibraryA("exit_logger.dll");
        ExitLoggerArmFn arm = logger ? Proc<ExitLoggerArmFn>(logger, "ExitLoggerArm") : NULL;
        if (!arm)
            return 3;
        arm(log);
        ExitProcess(42);
    }

    if (strcmp(mode, "busy") != 0 || argc < 8)
        return 2;
    g_logCount = atoi(argv[4]);
    int threads = atoi(argv[5]);
    int milliseconds = atoi(argv[6]);
    const char* ending = argv[7];
    if (g_logCount < 1 || g_logCount > kMaxLogs || threads < 1 || threads > kMaxThreads)
        return 2;
    for (int i = 0; i < g_logCount; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "log%d.log", i);
        g_logs[i] = manager->GetLog(name, LOGOPEN_ASYNC);
        if (!g_logs[i])
            return 5;
    }
    if (probe) {
        char path[MAX_PATH];
        snprintf(path, sizeof(path), "%s\\probe.txt", folder);
        ProbeInstallFn install = Proc<ProbeInstallFn>(probeDll, "ProbeInstall");
        if (!install || !install(library, path))
            return 3;
    }
    g_go = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (int t = 0; t < threads; ++t)
        CloseHandle(CreateThread(NULL, 0, Writer, reinterpret_cast<LPVOID>(static_cast<INT_PTR>(t)), 0, NULL));
    SetEvent(g_go);
    Sleep(static_cast<DWORD>(milliseconds));

    char counts[kMaxThreads * 16] = "";
    for (int t = 0; t < threads; ++t) {
        char line[16];
        snprintf(line, sizeof(line), "%ld\n", static_cast<long>(g_returned[t]));
        strcat(counts, line);
    }
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s\\counts.txt", folder);
    WriteText(path, counts);

    if (probe)
        Proc<ProbeArmFn>(probeDll, "ProbeArm")();
    if (strcmp(ending, "exit") == 0)
        exit(43);
    if (strcmp(ending, "return") == 0)
        return 44;
    ExitProcess(42);
}
