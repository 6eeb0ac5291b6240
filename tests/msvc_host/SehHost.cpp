// An MSVC-ABI host (clang, lld-link, no SDK) whose settings source raises an SEH
// exception from GetValue, the way an MSVC host's own exception leaves its code, and
// catches it with __try/__except around Configure. The exception unwinds through
// zellog.dll's frames without running their destructors; afterwards another thread's
// Configure, GetLog and ReleaseConfig must complete, and the source that never returned
// is released once, by the next call that drops it.
//
// Its only C runtime function is msvcrt's _except_handler3, which __except needs.
#include "zellog.h"

#include "FixedText.h"
#include "HostRuntime.h"
#include "HostSettings.h"

extern "C" {
__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                                    const unsigned long* arguments);
__declspec(dllimport) void* __stdcall CreateThread(void* security, unsigned long stackSize,
                                                   unsigned long(__stdcall* start)(void*), void* parameter,
                                                   unsigned long flags, unsigned long* id);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void* handle, unsigned long milliseconds);
}

namespace {

const unsigned long kHostException = 0xE0005EA1UL;
const unsigned long kWaitObject0 = 0;
const unsigned long kDeadlineMs = 10000;

// Answers from its entries, and raises the host's exception when asked for one key.
class RaisingSettings : public HostSettings {
public:
    RaisingSettings(const SettingsEntry* entries, unsigned long count, const char* raiseOn)
        : HostSettings(entries, count), m_raiseOn(raiseOn)
    {
    }

    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override
    {
        if (TextEqual(key, m_raiseOn))
            RaiseException(kHostException, 0, 0, 0);
        return HostSettings::GetValue(key, buffer, size);
    }

private:
    const char* m_raiseOn;
};

struct HostState {
    IZelLogManager* manager;
    FixedText folder;
    long failed;
};

[[clang::require_constant_initialization]] HostState g_state = {};

void Check(bool condition, const char* what)
{
    Print(condition ? "PASS  " : "FAIL  ");
    Print(what);
    Print("\n");
    if (!condition)
        ++g_state.failed;
}

// True when the exception came out of Configure and was caught here.
bool ConfigureRaises(IZelLogConfig* source)
{
    bool caught = false;
    __try {
        g_state.manager->Configure(source);
    } __except (1) {
        caught = true;
    }
    return caught;
}

// What another thread does after the exception; each result is kept for the checks.
struct AfterRaise {
    HostSettings* raised;
    unsigned long releasesAfterReleaseConfig;
    ZelStatus configured;
    bool gotLog;
    ZelStatus logged;
    ZelStatus releasedConfig;
    unsigned long releasesAtEnd;
};

unsigned long __stdcall RunAfterRaise(void* parameter)
{
    AfterRaise& after = *static_cast<AfterRaise*>(parameter);
    IZelLogManager* manager = g_state.manager;
    manager->ReleaseConfig();
    after.releasesAfterReleaseConfig = after.raised->ReleaseCalls();
    const SettingsEntry entries[] = {{"LogPath", g_state.folder.Get()}, {"LevelAll", "Yes"}, {"LogWin32Debug", "No"}};
    HostSettings good(entries, 3);
    after.configured = manager->Configure(&good);
    IZelLog* log = manager->GetLog("seh.log", 0);
    after.gotLog = log != 0;
    if (log) {
        after.logged = log->Log(LOGLEVEL_DEBUG, "after the host's exception");
        manager->ReleaseLog(log);
    }
    after.releasedConfig = manager->ReleaseConfig();
    after.releasesAtEnd = after.raised->ReleaseCalls();
    return 0;
}

bool RunOnAnotherThread(AfterRaise* after)
{
    void* thread = CreateThread(0, 0, RunAfterRaise, after, 0, 0);
    if (!thread)
        return false;
    bool done = WaitForSingleObject(thread, kDeadlineMs) == kWaitObject0;
    CloseHandle(thread);
    return done;
}

// One exception from the source's read of the given key.
void RaiseOn(const char* key)
{
    Print("-- the source raises at ");
    Print(key);
    Print("\n");
    const SettingsEntry entries[] = {{"LogPath", g_state.folder.Get()}, {"LevelDebug", "Yes"}};
    RaisingSettings raising(entries, 2, key);
    Check(ConfigureRaises(&raising), "the host catches its exception around Configure");
    Check(raising.ReleaseCalls() == 0, "the source is not released while the call is unwound");

    AfterRaise after = {};
    after.raised = &raising;
    after.logged = -1;
    bool done = RunOnAnotherThread(&after);
    Check(done, "another thread's ReleaseConfig, Configure, GetLog and ReleaseConfig finish");
    if (!done)
        ExitProcess(2);
    Check(after.releasesAfterReleaseConfig == 1, "ReleaseConfig releases the source left held, once");
    Check(after.configured == 0, "Configure after the exception returns 0");
    Check(after.gotLog && after.logged == 0, "GetLog and Log after the exception");
    Check(after.releasedConfig == 0 && after.releasesAtEnd == 1, "nothing else is released");
}

unsigned char g_fileBytes[4096];

} // namespace

extern "C" void __cdecl HostMain()
{
    char temp[260];
    unsigned long length = GetTempPathA(sizeof(temp), temp);
    if (length == 0 || length >= sizeof(temp))
        ExitProcess(2);
    g_state.folder.Add(temp).Add("zellog_seh_host_").AddDecimal(GetCurrentProcessId());
    CreateDirectoryA(g_state.folder.Get(), 0);
    if (GetLogManager(&g_state.manager) != 0 || !g_state.manager)
        ExitProcess(2);

    RaiseOn("LogPath");
    RaiseOn("LevelAll");
    RaiseOn("LogWin32Debug");

    FixedText path;
    path.Add(g_state.folder.Get()).Add("\\seh.log");
    unsigned long size = 0;
    const char kLine[] = "DEBUG: after the host's exception\r\n";
    Check(ReadWholeFile(path.Get(), g_fileBytes, sizeof(g_fileBytes), &size) && size == sizeof(kLine) - 1 &&
              BytesEqual(g_fileBytes, kLine, size),
          "the log file holds the last record");
    Check(g_state.manager->Release() == 0, "the last Release");
    DeleteFileA(path.Get());
    RemoveDirectoryA(g_state.folder.Get());
    PrintDecimal(g_state.failed);
    Print(" failed\n");
    ExitProcess(g_state.failed ? 1 : 0);
}
