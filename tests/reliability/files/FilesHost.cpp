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
// 3 the library would not load, 4 no manager or its configuration failed.
#include "zellog.h"

#include "seams/SeamsControl.h"
#include "support/FileRecord.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const int kSlots = 4;
const int kMaxWriters = 64;
const DWORD kJoinMs = 30000;

class Settings : public IZelLogConfig {
public:
    Settings(const char* folder, const char* maxKiB) : m_folder(folder), m_maxKiB(maxKiB) {}
    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override
    {
        const char* value = NULL;
        if (strcmp(key, "LogPath") == 0)
            value = m_folder;
        else if (strcmp(key, "LevelAll") == 0)
            value = "Yes";
        else if (strcmp(key, "LogWin32Debug") == 0)
            value = "No";
        else if (strcmp(key, "LogMaxSizeKB") == 0)
            value = m_maxKiB;
        if (!value)
            return ZELLOG_E_FAIL;
        lstrcpynA(buffer, value, static_cast<int>(size));
        return 0;
    }
    ZelStatus Release() override { return 0; }

private:
    const char* m_folder;
    const char* m_maxKiB;
};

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

std::string StopWriters()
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

struct SeamControls {
    PFN_ZelSeamsHoldAt holdAt;
    PFN_ZelSeamsWaitUntilHeld waitUntilHeld;
    PFN_ZelSeamsRelease release;
};

template <typename Fn>
Fn Proc(HMODULE library, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

class Host {
public:
    Host(IZelLogManager* manager, const std::string& folder, const SeamControls& seams)
        : m_manager(manager), m_folder(folder), m_seams(seams)
    {
    }

    // The answer to one command line; false for quit.
    bool Run(const char* line, std::string* answer);
    void ReleaseAll();

private:
    Slot* SlotAt(int index) { return index >= 0 && index < kSlots ? &g_slots[index] : NULL; }
    std::string Open(Slot& slot, const char* name, unsigned long flags);
    std::string OpenStream(Slot& slot, const char* name, unsigned long flags);
    std::string StartWriters(Slot& slot, const char* tag, int threads, DWORD pauseMs, int least, int most);
    std::string Post(Slot& slot, const char* tag, int n, int padding);
    std::string WaitPosted();

    IZelLogManager* m_manager;
    std::string m_folder;
    SeamControls m_seams;
};

std::string Number(long value)
{
    char text[24];
    snprintf(text, sizeof(text), "%ld", value);
    return text;
}

std::string Host::Open(Slot& slot, const char* name, unsigned long flags)
{
    slot.log = m_manager->GetLog(name, flags);
    return slot.log ? "ok" : "null";
}

std::string Host::OpenStream(Slot& slot, const char* name, unsigned long flags)
{
    slot.stream = m_manager->CreateStream(LOGOUTPUT_FILE);
    if (!slot.stream)
        return "null";
    return Number(slot.stream->Open((m_folder + "\\" + name).c_str(), flags));
}

std::string Host::StartWriters(Slot& slot, const char* tag, int threads, DWORD pauseMs, int least, int most)
{
    if (g_writerCount != 0 || threads < 1 || threads > kMaxWriters)
        return "bad";
    for (int t = 0; t < threads; ++t) {
        Writer& writer = g_writers[t];
        writer.slot = &slot;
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

std::string Host::Post(Slot& slot, const char* tag, int n, int padding)
{
    if (g_posted.handle)
        return "bad";
    g_posted.slot = &slot;
    g_posted.tag = tag;
    g_posted.n = n;
    g_posted.padding = padding;
    g_posted.handle = CreateThread(NULL, 0, PostedThread, NULL, 0, NULL);
    return g_posted.handle ? "ok" : "bad";
}

std::string Host::WaitPosted()
{
    if (!g_posted.handle)
        return "bad";
    if (WaitForSingleObject(g_posted.handle, kJoinMs) != WAIT_OBJECT_0)
        return "timeout";
    CloseHandle(g_posted.handle);
    g_posted.handle = NULL;
    return Number(g_posted.status);
}

bool Host::Run(const char* line, std::string* answer)
{
    char command[16] = "", text[2][MAX_PATH] = {"", ""};
    int index = -1;
    long a = 0, b = 0, c = 0, d = 0;
    int fields = sscanf(line, "%15s", command);
    if (fields != 1 || strcmp(command, "quit") == 0)
        return false;
    Slot* slot = NULL;
    *answer = "bad";
    if (strcmp(command, "open") == 0 && sscanf(line, "%*s %d %259s %ld", &index, text[0], &a) == 3 &&
        (slot = SlotAt(index)))
        *answer = Open(*slot, text[0], static_cast<unsigned long>(a));
    else if (strcmp(command, "stream") == 0 && sscanf(line, "%*s %d %259s %ld", &index, text[0], &a) == 3 &&
             (slot = SlotAt(index)))
        *answer = OpenStream(*slot, text[0], static_cast<unsigned long>(a));
    else if (strcmp(command, "log") == 0 && sscanf(line, "%*s %d %259s %ld %ld", &index, text[0], &a, &b) == 4 &&
             (slot = SlotAt(index)))
        *answer = Number(WriteRecord(*slot, text[0], static_cast<int>(a), static_cast<int>(b)));
    else if (strcmp(command, "flush") == 0 && sscanf(line, "%*s %d", &index) == 1 && (slot = SlotAt(index)) &&
             slot->stream)
        *answer = Number(slot->stream->Flush());
    else if (strcmp(command, "post") == 0 && sscanf(line, "%*s %d %259s %ld %ld", &index, text[0], &a, &b) == 4 &&
             (slot = SlotAt(index)))
        *answer = Post(*slot, text[0], static_cast<int>(a), static_cast<int>(b));
    else if (strcmp(command, "posted") == 0)
        *answer = WaitPosted();
    else if (strcmp(command, "write") == 0 &&
             sscanf(line, "%*s %d %259s %ld %ld %ld %ld", &index, text[0], &a, &b, &c, &d) == 6 &&
             (slot = SlotAt(index)))
        *answer = StartWriters(*slot, text[0], static_cast<int>(a), static_cast<DWORD>(b), static_cast<int>(c),
                               static_cast<int>(d));
    else if (strcmp(command, "stop") == 0)
        *answer = StopWriters();
    else if (!m_seams.holdAt || !m_seams.waitUntilHeld || !m_seams.release)
        *answer = "bad";
    else if (strcmp(command, "hold") == 0 && sscanf(line, "%*s %ld", &a) == 1) {
        m_seams.holdAt(static_cast<int>(a));
        *answer = "ok";
    } else if (strcmp(command, "held") == 0 && sscanf(line, "%*s %ld %ld", &a, &b) == 2)
        *answer = Number(m_seams.waitUntilHeld(static_cast<int>(a), static_cast<unsigned long>(b)));
    else if (strcmp(command, "let") == 0 && sscanf(line, "%*s %ld", &a) == 1) {
        m_seams.release(static_cast<int>(a));
        *answer = "ok";
    }
    return true;
}

void Host::ReleaseAll()
{
    if (g_writerCount)
        StopWriters();
    if (g_posted.handle)
        WaitForSingleObject(g_posted.handle, kJoinMs);
    for (Slot& slot : g_slots) {
        if (slot.log)
            m_manager->ReleaseLog(slot.log);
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
    PFN_GetLogManager getLogManager = Proc<PFN_GetLogManager>(library, "GetLogManager");
    IZelLogManager* manager = NULL;
    if (!getLogManager || getLogManager(&manager) != 0 || !manager)
        return 4;
    Settings settings(argv[2], argc > 3 ? argv[3] : NULL);
    if (manager->Configure(&settings) != 0)
        return 4;
    SeamControls seams = {Proc<PFN_ZelSeamsHoldAt>(library, "ZelSeamsHoldAt"),
                   Proc<PFN_ZelSeamsWaitUntilHeld>(library, "ZelSeamsWaitUntilHeld"),
                   Proc<PFN_ZelSeamsRelease>(library, "ZelSeamsRelease")};

    Host host(manager, argv[2], seams);
    char line[1024];
    std::string answer;
    while (fgets(line, sizeof(line), stdin) && host.Run(line, &answer)) {
        printf("%s\n", answer.c_str());
        fflush(stdout);
    }
    host.ReleaseAll();
    manager->Release();
    FreeLibrary(library);
    printf("bye\n");
    fflush(stdout);
    return 0;
}
