// A host of the library's end of life: what other host code does with it while a plug-in
// is freed or while the process ends. Built apart from the library: it loads the DLL named
// on its command line (zellog_seams.dll where a writer thread is held at a seam).
//
//   end_host <dll> <folder> plugin <sync|async> <release|releaselog> <keep|unload> [attach]
//       end_plugin.dll (which imports zellog.dll) writes 200 records into plugin.log and
//       gives it back in its detach when the host frees it. keep: the host has loaded
//       zellog.dll itself first, so it stays; unload: it goes with the plug-in. attach:
//       the plug-in opens its log and writes in its own attach, under the loader lock,
//       and the host frees it as soon as it is loaded. As FreeLibrary returns, the host
//       copies the log to plugin.freed.log; a moment later it terminates the process,
//       which no detach then delays or changes.
//   end_host <dll> <folder> fullchannel <first|last> <record bytes>
//       full.log, asynchronous, its writer held once it has opened the file, holds
//       20,000 bytes (200 records of 100 bytes) of its 20,480; then ExitProcess, and
//       end_late.dll writes a record of the size given from its detach.
//   end_host <dll> <folder> deadowner <first|last>
//       other.log, asynchronous, holds 51 records with its writer held once it has opened
//       the file; held.log, synchronous and rotating at 1 KiB, has its writing thread held
//       inside a rotation's close, holding the log; then ExitProcess, and end_late.dll
//       writes a record into held.log from its detach.
//   end_host <dll> <folder> releaseatexit <first|last> <release|releaselog|flush|streamrelease>
//       late.log, asynchronous (a log, or the host's own stream for flush and
//       streamrelease): 100 records drained into the file, then 100 more held back by
//       the writer held before its next drain; then ExitProcess, and end_late.dll writes
//       a record and gives the log back, or flushes or releases the stream, from its
//       detach.
//
// first: end_late.dll is loaded before the library, and so detached after it; last: the
// other way round. end_late.dll writes what its calls returned into late.txt. Records are
// thread 0's of ExitRecord.h, the full channel's those of SizedRecordBody("full", n, 100).
// Exit codes: 42 the end the host chose; 2 to 9 a failure before it.
#include "EndRecords.h"
#include "reliability/HostLibrary.h"
#include "reliability/HostSettings.h"
#include "LatePlan.h"
#include "PluginStart.h"
#include "exit/ExitRecord.h"
#include "common/Seams.h"
#include "zellog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const DWORD kSetUpWaitMs = 10000;

// The library and end_late.dll, loaded in the order asked, and the library configured for
// the folder; the host exits on a failure.
struct Library {
    Library(const char* dll, const char* order, const char* folder);

    HostSettings settings;
    HMODULE late = NULL;
    IZelLogManager* manager = NULL;
    HostSeams seams = {NULL, NULL, NULL};
};

Library::Library(const char* dll, const char* order, const char* folder) : settings(folder)
{
    bool lateFirst = strcmp(order, "first") == 0;
    if (!lateFirst && strcmp(order, "last") != 0)
        ExitProcess(2);
    if (lateFirst)
        late = LoadLibraryA("end_late.dll");
    HMODULE module = LoadLibraryA(dll);
    if (!lateFirst)
        late = LoadLibraryA("end_late.dll");
    if (!late || !module)
        ExitProcess(3);
    manager = ManagerOf(module);
    seams = SeamsOf(module);
    if (!manager || !seams.holdAt || !seams.waitUntilHeld || manager->Configure(&settings) != 0)
        ExitProcess(4);
}

void Arm(const Library& library, const char* folder, IZelLog* log, IZelLogStream* stream, unsigned long recordBytes,
         int action)
{
    static char statusPath[MAX_PATH];
    snprintf(statusPath, sizeof(statusPath), "%s\\late.txt", folder);
    LatePlan plan = {library.manager, log, stream, recordBytes, action, statusPath};
    PFN_LateArm arm = Proc<PFN_LateArm>(library.late, "LateArm");
    if (!arm || !arm(&plan))
        ExitProcess(8);
}

void HoldWriter(const Library& library, Seams::Point point)
{
    if (!library.seams.waitUntilHeld(point, kSetUpWaitMs))
        ExitProcess(6);
}

void LogOrExit(IZelLog* log, const char* body)
{
    if (log->Log(LOGLEVEL_DEBUG, "%s", body) != 0)
        ExitProcess(7);
}

void LogNumbered(IZelLog* log, int from, int to)
{
    for (int n = from; n < to; ++n) {
        char body[160];
        ExitRecordBody(0, n, body, sizeof(body));
        LogOrExit(log, body);
    }
}

int Plugin(const char* dll, const char* folder, int argc, char** argv)
{
    bool inAttach = argc == 8 && strcmp(argv[7], "attach") == 0;
    if (argc != 7 && !inAttach)
        return 2;
    unsigned long flags = strcmp(argv[4], "async") == 0 ? LOGOPEN_ASYNC : 0;
    int release = strcmp(argv[5], "releaselog") == 0 ? kPluginReleaseLog : kPluginRelease;
    if (strcmp(argv[6], "keep") == 0 && !LoadLibraryA(dll))
        return 3;
    if (inAttach) {
        char plan[MAX_PATH + 32];
        snprintf(plan, sizeof(plan), "%lu %d %s", flags, release, folder);
        SetEnvironmentVariableA(kPluginAttachVariable, plan);
    }
    HMODULE plugin = LoadLibraryA("end_plugin.dll");
    PFN_PluginStart start = plugin ? Proc<PFN_PluginStart>(plugin, "PluginStart") : NULL;
    if (!start)
        return 3;
    int started = inAttach ? Proc<PFN_PluginStarted>(plugin, "PluginStarted")() : start(folder, flags, 200, release);
    if (started != 0)
        return started;
    FreeLibrary(plugin);
    char log[MAX_PATH], copy[MAX_PATH];
    snprintf(log, sizeof(log), "%s\\plugin.log", folder);
    snprintf(copy, sizeof(copy), "%s\\plugin.freed.log", folder);
    if (!CopyFileA(log, copy, FALSE))
        return 9;
    // Time for a thread that was left running in code the loader unmapped to show it.
    Sleep(100);
    TerminateProcess(GetCurrentProcess(), 42);
    return 9;
}

int FullChannel(const char* dll, const char* folder, int argc, char** argv)
{
    if (argc != 6)
        return 2;
    Library library(dll, argv[4], folder);
    IZelLog* log = library.manager->GetLog("full.log", LOGOPEN_ASYNC);
    if (!log)
        return 5;
    library.seams.holdAt(Seams::kAfterFileOpen);
    for (int n = 0; n < 200; ++n) {
        char body[128];
        SizedRecordBody("full", n, 100, body, sizeof(body));
        LogOrExit(log, body);
        // Everything after the first record waits in the channel.
        if (n == 0)
            HoldWriter(library, Seams::kAfterFileOpen);
    }
    Arm(library, folder, log, NULL, static_cast<unsigned long>(atol(argv[5])), kLateNothing);
    ExitProcess(42);
}

DWORD WINAPI SyncWriter(LPVOID parameter)
{
    LogNumbered(static_cast<IZelLog*>(parameter), 0, 1 << 30);
    return 0;
}

int DeadOwner(const char* dll, const char* folder, int argc, char** argv)
{
    if (argc != 5)
        return 2;
    Library library(dll, argv[4], folder);
    IZelLog* other = library.manager->GetLog("other.log", LOGOPEN_ASYNC);
    if (!other)
        return 5;
    library.seams.holdAt(Seams::kAfterFileOpen);
    LogNumbered(other, 0, 1);
    HoldWriter(library, Seams::kAfterFileOpen);
    LogNumbered(other, 1, 51);

    // Rotating from here on: the logs opened before keep what they had.
    HostSettings rotating(folder, "1");
    if (library.manager->Configure(&rotating) != 0)
        ExitProcess(4);
    IZelLog* held = library.manager->GetLog("held.log", 0);
    if (!held)
        return 5;
    library.seams.holdAt(Seams::kClosingBeforeClose);
    HANDLE writer = CreateThread(NULL, 0, SyncWriter, held, 0, NULL);
    if (!writer)
        return 9;
    CloseHandle(writer);
    HoldWriter(library, Seams::kClosingBeforeClose);
    Arm(library, folder, held, NULL, 40, kLateNothing);
    ExitProcess(42);
}

int ActionNamed(const char* name)
{
    const char* names[] = {"release", "releaselog", "flush", "streamrelease"};
    const int actions[] = {kLateRelease, kLateReleaseLog, kLateFlush, kLateStreamRelease};
    for (int i = 0; i < 4; ++i) {
        if (strcmp(name, names[i]) == 0)
            return actions[i];
    }
    ExitProcess(2);
}

// Records n from..to-1 into the log, or their same bytes into the stream.
void WriteNumbered(IZelLog* log, IZelLogStream* stream, int from, int to)
{
    if (log) {
        LogNumbered(log, from, to);
        return;
    }
    for (int n = from; n < to; ++n) {
        std::string record = ExitRecordText(0, n);
        if (stream->Write(record.data(), static_cast<unsigned long>(record.size())) != 0)
            ExitProcess(7);
    }
}

unsigned long long NumberedBytes(int count)
{
    unsigned long long bytes = 0;
    for (int n = 0; n < count; ++n)
        bytes += ExitRecordText(0, n).size();
    return bytes;
}

void WaitForFileSize(const char* path, unsigned long long bytes)
{
    DWORD start = GetTickCount();
    for (;;) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
            ((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == bytes)
            return;
        if (GetTickCount() - start > kSetUpWaitMs)
            ExitProcess(6);
        Sleep(5);
    }
}

int ReleaseAtExit(const char* dll, const char* folder, int argc, char** argv)
{
    if (argc != 6)
        return 2;
    int action = ActionNamed(argv[5]);
    Library library(dll, argv[4], folder);
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s\\late.log", folder);
    IZelLog* log = NULL;
    IZelLogStream* stream = NULL;
    if (action == kLateFlush || action == kLateStreamRelease) {
        stream = library.manager->CreateStream(LOGOUTPUT_FILE);
        if (!stream || stream->Open(path, LOGOPEN_ASYNC) != 0)
            return 5;
    } else if (!(log = library.manager->GetLog("late.log", LOGOPEN_ASYNC))) {
        return 5;
    }
    WriteNumbered(log, stream, 0, 100);
    WaitForFileSize(path, NumberedBytes(100));
    // Held outside any drain: what comes next stays pending, and nothing is held.
    library.seams.holdAt(Seams::kWriterWokenByPoll);
    HoldWriter(library, Seams::kWriterWokenByPoll);
    WriteNumbered(log, stream, 100, 200);
    Arm(library, folder, log, stream, 40, action);
    ExitProcess(42);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const char* mode = argv[3];
    if (strcmp(mode, "plugin") == 0)
        return Plugin(argv[1], argv[2], argc, argv);
    if (strcmp(mode, "fullchannel") == 0)
        return FullChannel(argv[1], argv[2], argc, argv);
    if (strcmp(mode, "deadowner") == 0)
        return DeadOwner(argv[1], argv[2], argc, argv);
    if (strcmp(mode, "releaseatexit") == 0)
        return ReleaseAtExit(argv[1], argv[2], argc, argv);
    return 2;
}
