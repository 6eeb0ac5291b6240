// A host that the journal tests drive one step at a time: settings, logs opened and
// given back, records, the library's end in each of its ways, and deaths at chosen
// moments (with zellog_seams.dll, a thread held at a seam). Built apart from the library:
// it loads the DLL named on its command line, reads commands from its standard input, one
// a line, and answers each with one line on its standard output.
//
//   journal_host <dll> <folder>
//
//   set <key> <value>               a value for the next configure: the rest of the line,
//                                   as it is (empty, or with spaces): "ok"
//   unset <key>                     the key left out from now on: "ok"
//   configure                       Configure with the values so far (LogPath is the
//                                   folder, LevelAll Yes unless set): its status
//   open <slot> <name> <flags>      GetLog into the slot: "ok", or "null"
//   openlater <slot> <name> <flags> the same on a thread of its own, not waited for: "ok"
//   logs <slot> <tag> <from> <to> <least> <most>
//                                   records from..to-1 (support/FileRecord.h, padding from
//                                   least to most): a character per record, '0' for 0
//   releaselog <slot>               ReleaseLog: its status
//   release                         the manager's last Release, the logs not given back:
//                                   what it returns
//   free                            FreeLibrary: "ok"
//   hold <point>, held <point> <ms> the seams of zellog_seams.dll: "ok", "1" or "0"
//   terminate                       TerminateProcess with exit code 42; no answer
//   exit                            ExitProcess(43) with every log still open; no answer
//   quit                            gives back every log, the manager and the library,
//                                   and ends with exit code 0 (so does the end of input)
//
// Exit codes: 0 after quit, 2 bad arguments, 3 the library would not load, 4 no manager.
#include "zellog.h"

#include "reliability/HostCommands.h"
#include "reliability/HostLibrary.h"
#include "support/FakeSettings.h"
#include "support/FileRecord.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

const int kSlots = 4;

HMODULE g_library = NULL;
IZelLogManager* g_manager = NULL;
IZelLog* g_logs[kSlots];
FakeSettings g_settings;

IZelLog** SlotAt(int index)
{
    return index >= 0 && index < kSlots ? &g_logs[index] : NULL;
}

std::string Set(const char* arguments)
{
    char key[64];
    int length = 0;
    if (sscanf(arguments, " %63s%n", key, &length) != 1)
        return "bad";
    const char* value = arguments + length;
    g_settings.values[key] = *value == ' ' ? value + 1 : value;
    return "ok";
}

std::string Unset(const char* arguments)
{
    char key[64];
    if (sscanf(arguments, " %63s", key) != 1)
        return "bad";
    g_settings.values.erase(key);
    return "ok";
}

std::string Configure(const char*)
{
    return g_manager ? Number(g_manager->Configure(&g_settings)) : "bad";
}

// "<slot> <name> <flags>", as open and openlater take them.
struct Opening {
    IZelLog** slot;
    char name[MAX_PATH];
    unsigned long flags;
};

bool ReadOpening(const char* arguments, Opening* opening)
{
    int index = -1;
    return g_manager && sscanf(arguments, "%d %259s %lu", &index, opening->name, &opening->flags) == 3 &&
           (opening->slot = SlotAt(index)) != NULL;
}

std::string Open(const char* arguments)
{
    Opening opening;
    if (!ReadOpening(arguments, &opening))
        return "bad";
    *opening.slot = g_manager->GetLog(opening.name, opening.flags);
    return *opening.slot ? "ok" : "null";
}

Opening g_later;

DWORD WINAPI OpenOnItsThread(LPVOID)
{
    *g_later.slot = g_manager->GetLog(g_later.name, g_later.flags);
    return 0;
}

std::string OpenLater(const char* arguments)
{
    if (!ReadOpening(arguments, &g_later))
        return "bad";
    HANDLE thread = CreateThread(NULL, 0, OpenOnItsThread, NULL, 0, NULL);
    if (!thread)
        return "bad";
    CloseHandle(thread);
    return "ok";
}

std::string Logs(const char* arguments)
{
    int index = -1, from = 0, to = 0, least = 0, most = 0;
    char tag[64];
    IZelLog** slot = NULL;
    if (sscanf(arguments, "%d %63s %d %d %d %d", &index, tag, &from, &to, &least, &most) != 6 ||
        !(slot = SlotAt(index)) || !*slot || from > to)
        return "bad";
    std::string statuses;
    for (int n = from; n < to; ++n) {
        std::string body = FileRecordBody(tag, n, FileRecordPadding(0, n, least, most));
        statuses += (*slot)->Log(LOGLEVEL_DEBUG, "%s", body.c_str()) == 0 ? '0' : 'F';
    }
    return statuses;
}

std::string ReleaseLog(const char* arguments)
{
    int index = -1;
    IZelLog** slot = NULL;
    if (sscanf(arguments, "%d", &index) != 1 || !(slot = SlotAt(index)) || !*slot || !g_manager)
        return "bad";
    ZelStatus status = g_manager->ReleaseLog(*slot);
    *slot = NULL;
    return Number(status);
}

std::string Release(const char*)
{
    if (!g_manager)
        return "bad";
    long count = g_manager->Release();
    g_manager = NULL;
    for (IZelLog*& log : g_logs)
        log = NULL;
    return Number(count);
}

std::string Free(const char*)
{
    if (!g_library)
        return "bad";
    FreeLibrary(g_library);
    g_library = NULL;
    g_manager = NULL;
    for (IZelLog*& log : g_logs)
        log = NULL;
    return "ok";
}

std::string Terminate(const char*)
{
    TerminateProcess(GetCurrentProcess(), 42);
    return "bad";
}

std::string Exit(const char*)
{
    ExitProcess(43);
}

const HostCommand kCommands[] = {
    {"set", Set},           {"unset", Unset},           {"configure", Configure}, {"open", Open},
    {"openlater", OpenLater}, {"logs", Logs},           {"releaselog", ReleaseLog}, {"release", Release},
    {"free", Free},         {"hold", HoldCommand},      {"held", HeldCommand},    {"terminate", Terminate},
    {"exit", Exit}};

void EndAll()
{
    for (IZelLog*& log : g_logs) {
        if (log && g_manager)
            g_manager->ReleaseLog(log);
        log = NULL;
    }
    if (g_manager)
        g_manager->Release();
    if (g_library)
        FreeLibrary(g_library);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    g_library = LoadLibraryA(argv[1]);
    if (!g_library)
        return 3;
    g_manager = ManagerOf(g_library);
    if (!g_manager)
        return 4;
    g_settings.values["LogPath"] = argv[2];
    g_settings.values["LevelAll"] = "Yes";
    g_settings.values["LogWin32Debug"] = "No";
    g_hostSeams = SeamsOf(g_library);

    char line[1024];
    std::string answer;
    while (fgets(line, sizeof(line), stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (!RunHostCommand(kCommands, line, &answer))
            break;
        printf("%s\n", answer.c_str());
        fflush(stdout);
    }
    EndAll();
    return 0;
}
