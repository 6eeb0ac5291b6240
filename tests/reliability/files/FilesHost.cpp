// A host that the file tests drive one step at a time, so that two processes on one log
// name, a file taken away at a chosen moment or a writer held at a seam meet in the same
// order every run. Built apart from the library: it loads the DLL named on its command
// line, reads commands from its standard input, one a line, and answers each with one
// line on its standard output.
//
//   files_host <dll> <folder> [<max KiB>]
//
//   open <slot> <name> <flags>       GetLog into the slot: "ok", or "null"
//   stream <slot> <name> <flags>     CreateStream(LOGOUTPUT_FILE) opened on folder\name:
//                                    its status
//   log <slot> <tag> <n> <padding>   one record (into a stream: its text, one Write): the
//                                    status
//   flush <slot>                     the stream's Flush: its status
//   post <slot> <tag> <n> <padding>  the same record on a thread of its own: "ok"
//   posted                           waits for it: its status
//   write <slot> <tag> <threads> <pause ms> <least> <most>
//                                    threads write records, thread t's tagged <tag><t>,
//                                    with padding from least to most, until stop: "ok"
//   stop                             ends them: per thread a word of one character per
//                                    record, '0' for 0, 'F' for E_FAIL, 'X' for another
//   hold <point>, held <point> <ms>, let <point>
//                                    the seams of zellog_seams.dll: "ok", or "1"/"0"
//   quit                             gives back every log and stream, the manager and
//                                    the library, and ends (so does the end of input)
//
// Records are those of support/FileRecord.h. Exit codes: 0 after quit, 2 bad arguments,
// 3 the library would not load, 4 no manager or its configuration failed, 5 a writer
// thread that would not end, 6 one that could not start.
#include "zellog.h"

#include "reliability/HostCommands.h"
#include "reliability/HostLibrary.h"
#include "reliability/HostSettings.h"

#include "support/FileRecord.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

const int kSlots = 4;
const int kMaxWriters = 64;
const DWORD kJoinMs = 30000;

struct Slot {
    IZelLog* log;
    IZelLogStream* stream;
};

Slot g_slots[kSlots];

ZelStatus WriteRecord(Slot& slot, const std::string& tag, int n, int padding)
{
    if (slot.log)
        return slot.log->Log(LOGLEVEL_DEBUG, "%s", FileRecordBody(tag, n, padding).c_str());
    if (slot.stream) {
        std::string text = FileRecordText(tag, n, padding);
        return slot.stream->Write(text.data(), static_cast<unsigned long>(text.size()));
    }
    return ZELLOG_E_POINTER;
}

char StatusMark(ZelStatus status)
{
    return status == 0 ? '0' : status == ZELLOG_E_FAIL ? 'F' : 'X';
}

// One writer thread of "write"; its statuses are read once it has ended.
struct Writer {
    Slot* slot;
    std::string tag;
    DWORD pauseMs;
    int thread;
    int least;
    int most;
    std::string statuses;
    HANDLE handle;
};

volatile LONG g_stop = 0;
Writer g_writers[kMaxWriters];
int g_writerCount = 0;

DWORD WINAPI WriterThread(LPVOID parameter)
{
    Writer& writer = *static_cast<Writer*>(parameter);
    for (int n = 0; !InterlockedCompareExchange(&g_stop, 0, 0); ++n) {
        ZelStatus status = WriteRecord(*writer.slot, writer.tag, n,
                                       FileRecordPadding(writer.thread, n, writer.least, writer.most));
        writer.statuses += StatusMark(status);
        if (writer.pauseMs)
            Sleep(writer.pauseMs);
    }
    return 0;
}

// The record of "post".
struct Posted {
    Slot* slot;
    std::string tag;
    int n;
    int padding;
    ZelStatus status;
    HANDLE handle;
};

Posted g_posted = {NULL, "", 0, 0, 0, NULL};

DWORD WINAPI PostedThread(LPVOID)
{
    g_posted.status = WriteRecord(*g_posted.slot, g_posted.tag, g_posted.n, g_posted.padding);
    return 0;
}

std::string Stop(const char*)
{
    InterlockedExchange(&g_stop, 1);
    std::string words;
    for (int i = 0; i < g_writerCount; ++i) {
        if (WaitForSingleObject(g_writers[i].handle, kJoinMs) != WAIT_OBJECT_0)
            ExitProcess(5);
        CloseHandle(g_writers[i].handle);
        words += (i ? " " : "") + (g_writers[i].statuses.empty() ? std::string("-") : g_writers[i].statuses);
    }
    g_writerCount = 0;
    InterlockedExchange(&g_stop, 0);
    return words;
}

IZelLogManager* g_manager = NULL;
std::string g_folder;

Slot* SlotAt(int index)
{
    return index >= 0 && index < kSlots ? &g_slots[index] : NULL;
}

// "<slot> <name> <flags>", as open and stream take them; name holds MAX_PATH characters.
bool ReadOpening(const char* arguments, Slot** slot, char* name, unsigned long* flags)
{
    int index = -1;
    return sscanf(arguments, "%d %259s %lu", &index, name, flags) == 3 && (*slot = SlotAt(index)) != NULL;
}

// Each command's handler reads its arguments (the text after the command) and answers;
// "bad" for arguments it cannot use.
std::string Open(const char* arguments)
{
    Slot* slot = NULL;
    char name[MAX_PATH];
    unsigned long flags = 0;
    if (!ReadOpening(arguments, &slot, name, &flags))
        return "bad";
    slot->log = g_manager->GetLog(name, flags);
    return slot->log ? "ok" : "null";
}

std::string OpenStream(const char* arguments)
{
    Slot* slot = NULL;
    char name[MAX_PATH];
    unsigned long flags = 0;
    if (!ReadOpening(arguments, &slot, name, &flags))
        return "bad";
    slot->stream = g_manager->CreateStream(LOGOUTPUT_FILE);
    if (!slot->stream)
        return "null";
    return Number(slot->stream->Open((g_folder + "\\" + name).c_str(), flags));
}

// "<slot> <tag> <n> <padding>", as log and post take it.
bool ReadRecord(const char* arguments, Slot** slot, std::string* tag, int* n, int* padding)
{
    int index = -1;
    char text[64];
    if (sscanf(arguments, "%d %63s %d %d", &index, text, n, padding) != 4 || !(*slot = SlotAt(index)))
        return false;
    *tag = text;
    return true;
}

std::string Log(const char* arguments)
{
    Slot* slot = NULL;
    std::string tag;
    int n = 0, padding = 0;
    if (!ReadRecord(arguments, &slot, &tag, &n, &padding))
        return "bad";
    return Number(WriteRecord(*slot, tag, n, padding));
}

std::string Flush(const char* arguments)
{
    int index = -1;
    Slot* slot = NULL;
    if (sscanf(arguments, "%d", &index) != 1 || !(slot = SlotAt(index)) || !slot->stream)
        return "bad";
    return Number(slot->stream->Flush());
}

std::string Post(const char* arguments)
{
    if (g_posted.handle || !ReadRecord(arguments, &g_posted.slot, &g_posted.tag, &g_posted.n, &g_posted.padding))
        return "bad";
    g_posted.handle = CreateThread(NULL, 0, PostedThread, NULL, 0, NULL);
    return g_posted.handle ? "ok" : "bad";
}

std::string WaitPosted(const char*)
{
    if (!g_posted.handle)
        return "bad";
    if (WaitForSingleObject(g_posted.handle, kJoinMs) != WAIT_OBJECT_0)
        return "timeout";
    CloseHandle(g_posted.handle);
    g_posted.handle = NULL;
    return Number(g_posted.status);
}

std::string StartWriters(const char* arguments)
{
    int index = -1, threads = 0, least = 0, most = 0;
    char tag[32];
    unsigned long pauseMs = 0;
    Slot* slot = NULL;
    if (sscanf(arguments, "%d %31s %d %lu %d %d", &index, tag, &threads, &pauseMs, &least, &most) != 6 ||
        !(slot = SlotAt(index)) || g_writerCount != 0 || threads < 1 || threads > kMaxWriters)
        return "bad";
    for (int t = 0; t < threads; ++t) {
        Writer& writer = g_writers[t];
        writer.slot = slot;
        writer.tag = std::string(tag) + Number(t);
        writer.pauseMs = pauseMs;
        writer.thread = t;
        writer.least = least;
        writer.most = most;
        writer.statuses.clear();
        writer.handle = CreateThread(NULL, 0, WriterThread, &writer, 0, NULL);
        if (!writer.handle)
            ExitProcess(6);
        g_writerCount = t + 1;
    }
    return "ok";
}

const HostCommand kCommands[] = {
    {"open", Open},   {"stream", OpenStream}, {"log", Log},           {"flush", Flush},
    {"post", Post},   {"posted", WaitPosted}, {"write", StartWriters}, {"stop", Stop},
    {"hold", HoldCommand}, {"held", HeldCommand}, {"let", LetCommand}};

void ReleaseAll()
{
    if (g_writerCount)
        Stop("");
    if (g_posted.handle)
        WaitForSingleObject(g_posted.handle, kJoinMs);
    for (Slot& slot : g_slots) {
        if (slot.log)
            g_manager->ReleaseLog(slot.log);
        if (slot.stream)
            slot.stream->Release();
        slot.log = NULL;
        slot.stream = NULL;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library)
        return 3;
    g_manager = ManagerOf(library);
    if (!g_manager)
        return 4;
    HostSettings settings(argv[2], argc > 3 ? argv[3] : NULL);
    if (g_manager->Configure(&settings) != 0)
        return 4;
    g_folder = argv[2];
    g_hostSeams = SeamsOf(library);

    char line[1024];
    std::string answer;
    while (fgets(line, sizeof(line), stdin) && RunHostCommand(kCommands, line, &answer)) {
        printf("%s\n", answer.c_str());
        fflush(stdout);
    }
    ReleaseAll();
    g_manager->Release();
    FreeLibrary(library);
    return 0;
}
