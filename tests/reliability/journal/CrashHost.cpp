// A host that dies while its threads write into asynchronous logs with the crash journal
// on. Built apart from the library: it loads the DLL named on its command line.
//
//   journal_crash_host <dll> <folder> <logs> <threads> <steady|paced> <death> <delay ms>
//                      [maxkb=<KiB>]
//
// Logs crash0.log, crash1.log, ... (LOGOPEN_ASYNC), LogCrashJournal "Yes", rotating at
// maxkb when given. Each thread writes its records (support/FileRecord.h, tagged t<thread>,
// numbered per log; now and then one of thread 0's larger than the channel) into the logs in
// turn, and after each call that returned 0 publishes its count in counts.bin
// (CrashCounts.h). steady: without a pause, so the writer is mostly in a drain; paced: a
// millisecond's pause after each round, so records mostly wait in the channel between
// drains. Once every thread has had a record back:
//   terminate  nothing; the test terminates the process
//   access     an access violation on a thread of its own, after the delay
//   stack      unbounded recursion on a thread of its own, after the delay
//   heap       a block of a heap overrun into the next, found by HeapValidate, then the
//              fail-fast with which the system's heap ends a process it finds corrupt,
//              after the delay
// Exit codes: the death's (the exception's code, 0xC0000409 for the fail-fast); 2 to 7 a
// failure before it; 9 the death did not end the process.
#include "zellog.h"

#include "CrashCounts.h"
#include "reliability/HostLibrary.h"
#include "support/FakeSettings.h"
#include "support/FileRecord.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>
#include <string.h>

namespace {

const DWORD kStartMs = 20000;
const DWORD kDeathMs = 10000;
// FAST_FAIL_HEAP_METADATA_CORRUPTION, which newer headers than MinGW's have.
const unsigned long kFastFailHeapCorruption = 50;
const int kLargePadding = 30000;

CrashCounts* g_counts = NULL;
IZelLog* g_logs[CrashCounts::kMaxLogs];
int g_logCount = 0;
bool g_paced = false;
HANDLE g_go = NULL;

// Windows ends a process whose exception nobody handles with the exception's code. Wine
// ignores the error mode and starts the debugger its AeDebug key names, which takes a
// few hundred milliseconds for an access violation and, on a thread whose stack has
// overflowed, cannot start at all: Wine then ends that thread alone and the process lives
// on. This filter ends the process at once, as Windows does.
LONG WINAPI EndAtOnce(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

CrashCounts* MapCounts(const char* folder)
{
    std::string path = std::string(folder) + "\\counts.bin";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READWRITE, 0, sizeof(CrashCounts), NULL);
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(CrashCounts)) : NULL;
    return static_cast<CrashCounts*>(view);
}

// Now and then thread 0's record is larger than the log's channel, which a log with the
// journal writes before its call returns.
int Padding(int thread, int n)
{
    return thread == 0 && n % 29 == 7 ? kLargePadding : FileRecordPadding(thread, n, 0, 200);
}

DWORD WINAPI Writer(LPVOID parameter)
{
    int thread = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
    std::string tag = CrashTag(thread);
    WaitForSingleObject(g_go, INFINITE);
    for (int n = 0;; ++n) {
        for (int i = 0; i < g_logCount; ++i) {
            std::string body = FileRecordBody(tag, n, Padding(thread, n + i));
            ZelStatus status = g_logs[i]->Log(LOGLEVEL_DEBUG, "%s", body.c_str());
            if (status != 0) {
                InterlockedExchange(&g_counts->failed, status);
                return 0;
            }
            InterlockedExchange(&g_counts->counts[i][thread], n + 1);
        }
        if (g_paced)
            Sleep(1);
    }
}

// Each frame's address goes to the next call, so no frame can be optimised away.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(volatile char* previous)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(previous ? previous[0] + 1 : 0);
    return Recurse(frame) + frame[1];
}
#pragma GCC diagnostic pop

void CorruptHeapAndFailFast()
{
    HANDLE heap = HeapCreate(0, 0, 0);
    char* block = heap ? static_cast<char*>(HeapAlloc(heap, 0, 64)) : NULL;
    if (!block || !HeapAlloc(heap, 0, 64))
        ExitProcess(7);
    memset(block, 0xA5, 64 + 32);
    if (HeapValidate(heap, 0, NULL))
        ExitProcess(7);
    // __fastfail: no handler, no debugger, no DLL is told.
    __asm__ volatile("int $0x29" : : "c"(kFastFailHeapCorruption) : "memory");
}

DWORD WINAPI Die(LPVOID parameter)
{
    const char* death = static_cast<const char*>(parameter);
    if (strcmp(death, "access") == 0)
        *static_cast<volatile int*>(NULL) = 1;
    else if (strcmp(death, "stack") == 0)
        Recurse(NULL);
    else if (strcmp(death, "heap") == 0)
        CorruptHeapAndFailFast();
    return 0;
}

bool AllStarted(int threads)
{
    for (int t = 0; t < threads; ++t) {
        if (g_counts->counts[0][t] == 0 && !g_counts->failed)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 8)
        return 2;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndAtOnce);
    const char* folder = argv[2];
    g_logCount = atoi(argv[3]);
    int threads = atoi(argv[4]);
    g_paced = strcmp(argv[5], "paced") == 0;
    const char* death = argv[6];
    DWORD delayMs = static_cast<DWORD>(atol(argv[7]));
    if (g_logCount < 1 || g_logCount > CrashCounts::kMaxLogs || threads < 1 || threads > CrashCounts::kMaxThreads)
        return 2;
    if (!(g_counts = MapCounts(folder)))
        return 3;

    IZelLogManager* manager = ManagerOf(LoadLibraryA(argv[1]));
    if (!manager)
        return 4;
    FakeSettings settings{
        {"LogPath", folder}, {"LevelAll", "Yes"}, {"LogWin32Debug", "No"}, {"LogCrashJournal", "Yes"}};
    if (argc > 8 && strncmp(argv[8], "maxkb=", 6) == 0)
        settings.values["LogMaxSizeKB"] = argv[8] + 6;
    if (manager->Configure(&settings) != 0)
        return 4;
    for (int i = 0; i < g_logCount; ++i) {
        std::string name = "crash" + std::to_string(i) + ".log";
        if (!(g_logs[i] = manager->GetLog(name.c_str(), LOGOPEN_ASYNC)))
            return 5;
    }

    g_go = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (int t = 0; t < threads; ++t) {
        HANDLE writer = CreateThread(NULL, 0, Writer, reinterpret_cast<LPVOID>(static_cast<INT_PTR>(t)), 0, NULL);
        if (!writer)
            return 6;
        CloseHandle(writer);
    }
    SetEvent(g_go);
    DWORD start = GetTickCount();
    while (!AllStarted(threads)) {
        if (GetTickCount() - start > kStartMs)
            return 6;
        Sleep(1);
    }
    InterlockedExchange(&g_counts->started, 1);
    if (strcmp(death, "terminate") == 0) {
        Sleep(kStartMs + kDeathMs);
        return 9;
    }
    Sleep(delayMs);
    HANDLE dying = CreateThread(NULL, 0, Die, const_cast<char*>(death), 0, NULL);
    if (dying)
        WaitForSingleObject(dying, kDeathMs);
    return 9;
}
