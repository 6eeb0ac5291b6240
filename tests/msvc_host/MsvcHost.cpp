// A host built for the MSVC ABI (clang, lld-link, no SDK, no C runtime) that links
// zellog.dll through zellog.lib and drives every slot of the three interfaces, its own
// IZelLogConfig included, so the binary interface is proven from the other compiler's side.
//
// The checks run in table order and share one state.
#include "zellog.h"

#include "ExpectedBytes.h"
#include "FixedText.h"
#include "HostRuntime.h"
#include "HostSettings.h"

namespace {

// State the checks hand on to one another: an early check fills manager and log, a later one uses
// them, and the check that gives a pointer back resets it to null. The expected bytes grow beside
// the records written to host.log and are compared once, after the log is released. The members
// have constant initial values, which g_state depends on.
struct HostState {
    IZelLogManager* manager = nullptr;
    IZelLog* log = nullptr;
    FixedText folder;      // the log folder as configured, without its final backslash
    FixedText folderSlash; // the same with the backslash the library appends
    bool folderReady = false;
    ExpectedBytes expected; // what host.log must hold once the log is given back
};

// Expectation helpers: print a detail line on a mismatch and return whether it held.
bool ExpectStatus(long got, long want, const char* what)
{
    if (got == want)
        return true;
    Print("      ");
    Print(what);
    Print(": got 0x");
    PrintHex(static_cast<unsigned long>(got));
    Print(", want 0x");
    PrintHex(static_cast<unsigned long>(want));
    Print("\n");
    return false;
}

// Signed decimal counterpart of ExpectStatus, for reference counts, depths, masks and call counts.
// Unsigned values are cast to long by the callers.
bool ExpectCount(long got, long want, const char* what)
{
    if (got == want)
        return true;
    Print("      ");
    Print(what);
    Print(": got ");
    PrintDecimal(got);
    Print(", want ");
    PrintDecimal(want);
    Print("\n");
    return false;
}

bool ExpectTrue(bool condition, const char* what)
{
    if (condition)
        return true;
    Print("      not so: ");
    Print(what);
    Print("\n");
    return false;
}

// Called first by checks that go through the manager. If the first check obtained none, each of
// them fails with a detail line instead of calling through a null pointer.
bool HaveManager(HostState& state)
{
    return ExpectTrue(state.manager != 0, "a manager from the first check");
}

// The manager is tested first, so a missing manager gives one detail line and not a second one
// about the log.
bool HaveLog(HostState& state)
{
    return HaveManager(state) && ExpectTrue(state.log != 0, "a log from GetLog");
}

// Returns the text by value. Callers that pass InFolder(...).Get() straight into a call are fine,
// as the temporary lives to the end of that full expression, but the pointer must not be kept
// beyond it.
FixedText InFolder(const HostState& state, const char* name)
{
    FixedText path;
    path.Add(state.folderSlash.Get()).Add(name);
    return path;
}

// Large buffers live at namespace scope, not on the stack: without a C runtime there is no
// __chkstk to probe a big frame, and no start-up code to run constructors, hence constinit.
unsigned char g_fileBytes[65536];
// Shared by the checks that compare the small files, so each use has to start with Clear or the
// bytes of the previous check would still be in front.
[[clang::require_constant_initialization]] ExpectedBytes g_smallFile;

// Compares the whole file, so missing bytes and extra bytes both count as a mismatch.
// ReadWholeFile refuses a file that fills the buffer, which makes 65,535 bytes the longest file
// that can be compared here.
bool ExpectFileBytes(const FixedText& path, const ExpectedBytes& expected)
{
    unsigned long length = 0;
    if (!ReadWholeFile(path.Get(), g_fileBytes, sizeof(g_fileBytes), &length)) {
        Print("      cannot read ");
        Print(path.Get());
        Print(" (error ");
        PrintDecimal(static_cast<long>(GetLastError()));
        Print(")\n");
        return false;
    }
    return expected.Matches(g_fileBytes, length);
}

// The single-level bits with their names, walked both before and after Configure. The same table
// therefore proves that every bit listed goes from off to on.
const struct {
    unsigned long bit;
    const char* name;
} kLevels[] = {
    {LOGLEVEL_ERROR, "LOGLEVEL_ERROR"},           {LOGLEVEL_DEBUG, "LOGLEVEL_DEBUG"},
    {LOGLEVEL_BINARY, "LOGLEVEL_BINARY"},         {LOGLEVEL_ENTRY_EXIT, "LOGLEVEL_ENTRY_EXIT"},
    {LOGLEVEL_TIMING, "LOGLEVEL_TIMING"},         {LOGLEVEL_FREETEXT, "LOGLEVEL_FREETEXT"},
};

// ---- The manager, as it is before configuration ----

bool GetManagerThroughImportLibrary(HostState& state)
{
    // The reference taken here is the one the whole run lives on. It stays in the shared state
    // until LastReleaseDestroys, and the counts expected in between start from this 1.
    ZelStatus status = GetLogManager(&state.manager);
    return ExpectStatus(status, 0, "GetLogManager") && HaveManager(state);
}

bool SecondGetGivesSameManager(HostState& state)
{
    if (!HaveManager(state))
        return false;
    IZelLogManager* again = 0;
    // The second call raises the count from 1 to 2, so the Release below must return 1. Leaving
    // that reference unreleased would shift the numbers in AddRefAndReleaseCount and in the last
    // check.
    bool ok = ExpectStatus(GetLogManager(&again), 0, "second GetLogManager");
    ok &= ExpectTrue(again == state.manager, "the same manager both times");
    if (again)
        ok &= ExpectCount(again->Release(), 1, "Release of the second reference");
    return ok;
}

// Starts at 1 and walks 2, 3, 2, 1. It must end where it began, because the last check expects one
// Release to bring the count to 0.
bool AddRefAndReleaseCount(HostState& state)
{
    if (!HaveManager(state))
        return false;
    bool ok = ExpectCount(state.manager->AddRef(), 2, "AddRef");
    ok &= ExpectCount(state.manager->AddRef(), 3, "second AddRef");
    ok &= ExpectCount(state.manager->Release(), 2, "Release");
    ok &= ExpectCount(state.manager->Release(), 1, "second Release");
    return ok;
}

bool NoLevelBeforeConfigure(HostState& state)
{
    if (!HaveManager(state))
        return false;
    // Results are gathered with &= and not with &&, so a failed expectation does not stop the ones
    // after it and one run shows each mismatch.
    bool ok = true;
    for (const auto& level : kLevels)
        ok &= ExpectTrue(!state.manager->IsLevelEnabled(level.bit), FixedText().Add(level.name).Add(" off").Get());
    // Asking for all 32 bits at once also covers bits that kLevels does not list.
    ok &= ExpectTrue(!state.manager->IsLevelEnabled(0xFFFFFFFFUL), "no level bit at all before Configure");
    ok &= ExpectTrue(!state.manager->IsLevelEnabled(0), "IsLevelEnabled(0) false");
    return ok;
}

bool BothOutputsBeforeConfigure(HostState& state)
{
    if (!HaveManager(state))
        return false;
    bool ok = ExpectTrue(state.manager->IsOutputEnabled(LOGOUTPUT_FILE), "file output on");
    ok &= ExpectTrue(state.manager->IsOutputEnabled(LOGOUTPUT_WIN32DEBUG), "debugger output on");
    ok &= ExpectTrue(state.manager->IsOutputEnabled(LOGOUTPUT_FILE | LOGOUTPUT_WIN32DEBUG), "both outputs");
    ok &= ExpectTrue(!state.manager->IsOutputEnabled(0), "IsOutputEnabled(0) false");
    return ok;
}

bool ConfigureNullIsEPointer(HostState& state)
{
    return HaveManager(state) &&
           ExpectStatus(state.manager->Configure(0), ZELLOG_E_POINTER, "Configure(null)");
}

// A stream is of exactly one kind, so neither an empty mask nor both output bits together select
// one. The null result also means there is nothing to release.
bool CreateStreamOfNoKind(HostState& state)
{
    if (!HaveManager(state))
        return false;
    bool ok = ExpectTrue(state.manager->CreateStream(0) == 0, "CreateStream(0) is null");
    ok &= ExpectTrue(state.manager->CreateStream(LOGOUTPUT_FILE | LOGOUTPUT_WIN32DEBUG) == 0,
                     "CreateStream(3) is null");
    return ok;
}

bool ReleaseLogOfNull(HostState& state)
{
    return HaveManager(state) && ExpectStatus(state.manager->ReleaseLog(0), 0, "ReleaseLog(null)");
}

// Must run before the first Configure to mean what its name says, as no settings source has been
// handed to the manager yet.
bool ReleaseConfigWithoutSource(HostState& state)
{
    return HaveManager(state) && ExpectStatus(state.manager->ReleaseConfig(), 0, "ReleaseConfig");
}

// ---- Streams straight from the factory, before configuration turns the debugger off ----

bool DebuggerStreamSlots(HostState& state)
{
    // This has to come before ConfigureCallsBackIntoHost. Its settings turn the debugger output
    // off, and from then on CreateStream gives null for this kind, as ConfiguredMasks verifies.
    if (!HaveManager(state))
        return false;
    IZelLogStream* stream = state.manager->CreateStream(LOGOUTPUT_WIN32DEBUG);
    if (!ExpectTrue(stream != 0, "CreateStream(LOGOUTPUT_WIN32DEBUG) gives a stream"))
        return false;
    bool ok = ExpectCount(static_cast<long>(stream->GetOutputMask()), 2, "GetOutputMask");
    // The name and the append flag only have to be accepted here, since the mask of 2 says the
    // stream goes to the debugger output and not to a file.
    ok &= ExpectStatus(stream->Open("ignored.log", LOGOPEN_APPEND), 0, "Open");
    ok &= ExpectStatus(stream->Write("to the debugger", 15), 0, "Write");
    ok &= ExpectStatus(stream->Flush(), 0, "Flush");
    ok &= ExpectStatus(stream->Close(), 0, "Close");
    stream->Release();
    return ok;
}

// ---- Configuration through the host's own IZelLogConfig ----

bool ShortLogPathFails(HostState& state)
{
    if (!HaveManager(state))
        return false;
    // LevelAll is offered with "Yes" on purpose. A refused path must stop Configure before that
    // key is asked for, so one key is recorded and the levels remain off.
    const SettingsEntry entries[] = {{"LogPath", "C:"}, {"LevelAll", "Yes"}};
    HostSettings settings(entries, 2);
    bool ok = ExpectStatus(state.manager->Configure(&settings), ZELLOG_E_FAIL, "Configure with LogPath \"C:\"");
    ok &= ExpectCount(static_cast<long>(settings.AskedCount()), 1, "keys asked");
    // The test for a count of 0 comes first so that Asked(0) is not read when nothing was
    // recorded. The wrong count has then already been reported by the line above.
    ok &= ExpectTrue(settings.AskedCount() == 0 || TextEqual(settings.Asked(0), "LogPath"), "LogPath asked first");
    ok &= ExpectCount(static_cast<long>(settings.ReleaseCalls()), 0, "Release calls on the source");
    ok &= ExpectTrue(!state.manager->IsLevelEnabled(LOGLEVEL_ERROR), "levels still off");
    return ok;
}

// The order in which Configure must ask for its keys. The last four have no entry in the host's
// table below, so they are asked for and found missing. The 14 names fit in the 16 places
// HostSettings has for recording them.
const char* const kKeyOrder[] = {"LogPath", "LevelAll", "LevelError", "LevelDebug", "LevelBinary",
                                 "LevelEntry_Exit", "LevelTiming", "LevelFreeText", "LogFile", "LogWin32Debug",
                                 "LogMaxSizeKB", "LogRotateDaily", "LogTimestampAll", "LogCrashJournal"};

bool ConfigureCallsBackIntoHost(HostState& state)
{
    if (!HaveManager(state) || !ExpectTrue(state.folderReady, "a log folder for the host"))
        return false;
    // LevelAll has no value, so the six single-level keys are read; their words are given
    // in mixed letter case, which counts.
    const SettingsEntry entries[] = {
        {"LogPath", state.folder.Get()}, {"LevelAll", 0},         {"LevelError", "Yes"},
        {"LevelDebug", "yes"},           {"LevelBinary", "YES"},  {"LevelEntry_Exit", "Yes"},
        {"LevelTiming", "Yes"},          {"LevelFreeText", "Yes"}, {"LogFile", "Yes"},
        {"LogWin32Debug", "No"},
    };
    // The settings object lives on this stack frame and is gone when the check returns. The
    // manager must have read what it needs by the end of Configure, and later checks cannot ask
    // this object for its counts.
    HostSettings settings(entries, sizeof(entries) / sizeof(entries[0]));
    bool ok = ExpectStatus(state.manager->Configure(&settings), 0, "Configure");
    const unsigned long keys = sizeof(kKeyOrder) / sizeof(kKeyOrder[0]);
    ok &= ExpectCount(static_cast<long>(settings.AskedCount()), static_cast<long>(keys), "keys asked");
    // Both limits are needed: if too few or too many keys were asked for, the loop stays inside
    // the recorded keys and inside kKeyOrder, and the count above reports the difference.
    for (unsigned long i = 0; i < keys && i < settings.AskedCount(); ++i)
        ok &= ExpectTrue(TextEqual(settings.Asked(i), kKeyOrder[i]), kKeyOrder[i]);
    ok &= ExpectCount(static_cast<long>(settings.OddSizes()), 0, "GetValue calls with a size other than 259");
    ok &= ExpectCount(static_cast<long>(settings.ReleaseCalls()), 0, "Release calls on the source");
    ok &= ExpectCount(static_cast<long>(settings.Reserved1Calls()), 0, "calls of the reserved slot");
    return ok;
}

bool ConfiguredMasks(HostState& state)
{
    if (!HaveManager(state))
        return false;
    bool ok = true;
    for (const auto& level : kLevels)
        ok &= ExpectTrue(state.manager->IsLevelEnabled(level.bit), FixedText().Add(level.name).Add(" on").Get());
    // Shows that switching on the six levels one by one does not simply open the whole mask.
    // RefusedRecordsWriteNothing relies on this same bit being off to get a filtered record.
    ok &= ExpectTrue(!state.manager->IsLevelEnabled(0x40), "bit 0x40 off without LevelAll");
    ok &= ExpectTrue(state.manager->IsOutputEnabled(LOGOUTPUT_FILE), "file output on");
    ok &= ExpectTrue(!state.manager->IsOutputEnabled(LOGOUTPUT_WIN32DEBUG), "debugger output off");
    ok &= ExpectTrue(state.manager->CreateStream(LOGOUTPUT_WIN32DEBUG) == 0, "no debugger stream once it is off");
    return ok;
}

// By now the source given to Configure no longer exists, so this call has to succeed without
// reaching back into it.
bool ReleaseConfigAfterConfigure(HostState& state)
{
    return HaveManager(state) && ExpectStatus(state.manager->ReleaseConfig(), 0, "ReleaseConfig");
}

// ---- A log and its records; each check adds what it wrote to the expected file ----

bool GetLogOnePerName(HostState& state)
{
    if (!HaveManager(state))
        return false;
    // The bare name is placed in the configured folder, where the last log check reads it as
    // InFolder("host.log"). This has to follow Configure, and the flags of 0 ask for neither
    // appending nor asynchronous writing.
    state.log = state.manager->GetLog("host.log", 0);
    if (!HaveLog(state))
        return false;
    // The name decides, not the flags: asking again with other flags must give the same pointer.
    // Although the log is asked for twice, it is given back with one ReleaseLog.
    return ExpectTrue(state.manager->GetLog("host.log", LOGOPEN_APPEND | LOGOPEN_ASYNC) == state.log,
                      "a second GetLog of the name gives the same log");
}

bool LogFormatsArgumentTypes(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // The value needs more than 32 bits, so it is only printed right if all eight bytes are passed
    // and read. Likewise 4000000000 is above the signed 32-bit range and would come out as
    // -294967296 if %u were read as signed.
    long long big = -9000000000LL;
    bool ok = ExpectStatus(state.log->Log(LOGLEVEL_DEBUG, "%d|%s|%c|%x|%ld|%I64d|%u|%%", -42, "text", 'Z',
                                          0xBEEFu, 123456789L, big, 4000000000u),
                           0, "Log");
    // The expectation is added whether or not the call succeeded, so a record that failed to be
    // written also shows up in the final comparison. Expectations must be added in the order the
    // records are written.
    state.expected.Add("DEBUG: -42|text|Z|beef|123456789|-9000000000|4000000000|%\r\n");
    // A 64-bit value in the middle: the values after it are read from the right place only
    // when both sides agree on its eight bytes.
    ok &= ExpectStatus(state.log->Log(LOGLEVEL_ERROR, "%I64X then %d and %s", 0x123456789ABCDEF0ULL, 7, "end"),
                       0, "Log with a 64-bit value");
    state.expected.Add("ERROR: 123456789ABCDEF0 then 7 and end\r\n");
    return ok;
}

// The folders are cut from the source name here, while LogTimedWithSourceKeepsName expects the
// name whole. The two calls differ on purpose, so their expected texts must not be made alike.
bool LogWithSourceStripsFolders(HostState& state)
{
    if (!HaveLog(state))
        return false;
    bool ok = ExpectStatus(state.log->LogWithSource(LOGLEVEL_ERROR, "C:\\src\\host\\device.cpp", 77, "open %s",
                                                    "COM3"),
                           0, "LogWithSource");
    state.expected.Add("ERROR: device.cpp: 77 open COM3\r\n");
    return ok;
}

bool LogTimedWritesTimestamp(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // The time cannot be known in advance, so the expectation is built in three pieces: the exact
    // prefix, a timestamp of any digits, and the exact rest.
    bool ok = ExpectStatus(state.log->LogTimed(LOGLEVEL_TIMING, "took %lu ms", 15UL), 0, "LogTimed");
    state.expected.Add("TIMING: ");
    state.expected.AddTimestamp();
    state.expected.Add("took 15 ms\r\n");
    return ok;
}

bool LogTimedWithSourceKeepsName(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // A line number of -1 must be written as it is, with its sign, and the record is still made.
    bool ok = ExpectStatus(state.log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, "C:\\src\\a.cpp", -1, "%s", "leave"),
                           0, "LogTimedWithSource");
    state.expected.Add("ENTRY_EXIT: ");
    state.expected.AddTimestamp();
    state.expected.Add("C:\\src\\a.cpp: -1 leave\r\n");
    return ok;
}

// The header's macros in a host of this compiler: the records name the file alone.
bool MacrosPassShortSourceNames(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // Holds the line of the first macro call, which must be directly below, with the second call
    // on the line after that. Do not put a comment, blank line or line break between these three
    // statements. If the value is 100, the records must name 100 and 101.
    const unsigned long at = __LINE__ + 1;
    bool ok = ExpectStatus(ZELLOG_LOG_AT(state.log, LOGLEVEL_DEBUG, "at %s", "COM3"), 0, "ZELLOG_LOG_AT");
    ok &= ExpectStatus(ZELLOG_LOG_TIMED_AT(state.log, LOGLEVEL_DEBUG, "timed"), 0, "ZELLOG_LOG_TIMED_AT");
    FixedText first;
    first.Add("DEBUG: MsvcHost.cpp: ").AddDecimal(at).Add(" at COM3\r\n");
    state.expected.Add(first.Get());
    FixedText second;
    second.Add("MsvcHost.cpp: ").AddDecimal(at + 1).Add(" timed\r\n");
    state.expected.Add("DEBUG: ");
    state.expected.AddTimestamp();
    state.expected.Add(second.Get());
    return ok;
}

bool IndentReturnsPreviousDepth(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // Indent adds its argument to the depth and returns the depth before. From 0, Indent(2)
    // returns 0 and leaves 2. Then Indent(-5) returns 2 and the sum of -3 is held at 0, which
    // Indent(0) reads without changing it.
    bool ok = ExpectCount(state.log->Indent(2), 0, "Indent(2)");
    ok &= ExpectStatus(state.log->Log(LOGLEVEL_FREETEXT, "free %d", 1), 0, "Log at depth 2");
    state.expected.Add("\t\tfree 1\r\n");
    ok &= ExpectCount(state.log->Indent(-5), 2, "Indent(-5)");
    ok &= ExpectCount(state.log->Indent(0), 0, "Indent(0) after the depth hit 0");
    return ok;
}

// The deepest indentation costs the library no memory: its tabs come from a fixed buffer
// of 4,096, the most an indentation is written with.
bool DeepestIndentationStillWrites(HostState& state)
{
    if (!HaveLog(state))
        return false;
    const long kDeepest = 0x7FFFFFFFL;
    // Relies on the previous check leaving the depth at 0, as the result must be 0 and the sum is
    // then exactly the largest 32-bit long.
    bool ok = ExpectCount(state.log->Indent(kDeepest), 0, "Indent(0x7FFFFFFF)");
    ok &= ExpectStatus(state.log->Log(LOGLEVEL_FREETEXT, "deep %d", 1), 0, "Log at depth 0x7FFFFFFF");
    // The tabs written stop at 4,096 however deep the log is. They take half of the 8,192 bytes
    // ExpectedBytes can hold, so a second record of this kind would not fit.
    for (int i = 0; i < 4096; ++i)
        state.expected.Add("\t");
    state.expected.Add("deep 1\r\n");
    // The depth itself is kept in full and only the tabs are limited. No later check lowers it
    // again, and the records that follow are expected without tabs.
    ok &= ExpectCount(state.log->Indent(0), kDeepest, "Indent(0) after it");
    return ok;
}

// Nothing is added to the expected bytes here, and that is the second half of the check: if a
// refused record did reach the file, the comparison after ReleaseLog would fail.
bool RefusedRecordsWriteNothing(HostState& state)
{
    if (!HaveLog(state))
        return false;
    bool ok = ExpectStatus(state.log->Log(0x40, "filtered"), ZELLOG_S_FILTERED, "Log at a level that is off");
    ok &= ExpectStatus(state.log->LogTimed(0, "filtered"), ZELLOG_S_FILTERED, "LogTimed at level 0");
    ok &= ExpectStatus(state.log->Log(LOGLEVEL_DEBUG, static_cast<const char*>(0)), ZELLOG_E_POINTER,
                       "Log with a null format");
    ok &= ExpectStatus(state.log->LogBinary(LOGLEVEL_BINARY, 0, 0, 0, true), ZELLOG_E_POINTER,
                       "LogBinary with null data");
    return ok;
}

bool LogBinaryWritesBytesUnchanged(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // A zero byte and a CR LF pair in the data show that the record neither ends at the zero nor
    // has its line ends converted. The expectation must use the overload with a count for the same
    // reason.
    const unsigned char bytes[] = {0x00, 0x0D, 0x0A, 'a', 'b'};
    bool ok = ExpectStatus(state.log->LogBinary(LOGLEVEL_BINARY, 0, bytes, sizeof(bytes), true), 0, "LogBinary");
    state.expected.Add("BINARY: ");
    state.expected.Add(bytes, sizeof(bytes));
    state.expected.Add("\r\n");
    // Without its line end the record goes on with whatever comes next.
    ok &= ExpectStatus(state.log->LogBinary(LOGLEVEL_BINARY, 0, "cd", 2, false), 0, "LogBinary without line end");
    // The empty record contributes just its line end, which finishes the line the binary record
    // left open. Hence the two calls share the one expected line below.
    ok &= ExpectStatus(state.log->Log(LOGLEVEL_FREETEXT, "%s", ""), 0, "empty free-text record");
    state.expected.Add("BINARY: cd\r\n");
    return ok;
}

// The 20 bytes of the hexadecimal dump's worked example: A to P, then 00 7F 20 7E.
const unsigned char kCaptured[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                     'K', 'L', 'M', 'N', 'O', 'P', 0x00, 0x7F, 0x20, 0x7E};

// Sends 20 bytes in two halves into a capture and expects them back joined, in the log as a raw
// block and a hex block and in a dump file of their own.
bool CaptureDumpsThreeBlocks(HostState& state)
{
    if (!HaveLog(state))
        return false;
    ZelCaptureHandle capture = 0;
    bool ok = ExpectStatus(state.log->BeginBinary("cap.bin", LOGDUMP_HEX | LOGDUMP_RAW | LOGDUMP_FILE, &capture), 0,
                           "BeginBinary");
    // Going on with a handle of 0 would be no capture at all: LogBinary with 0 writes straight to
    // the log, as the check before this one does, and would upset the expected bytes.
    if (!ExpectTrue(capture != 0, "a capture handle"))
        return false;
    // The first half asks for a line end and the second does not, yet the expected blocks hold no
    // CR LF between J and K. The flag has no effect on bytes that go into a capture.
    ok &= ExpectStatus(state.log->LogBinary(LOGLEVEL_BINARY, capture, kCaptured, 10, true), 0, "LogBinary into it");
    ok &= ExpectStatus(state.log->LogBinary(LOGLEVEL_BINARY, capture, kCaptured + 10, 10, false), 0,
                       "second LogBinary into it");
    ok &= ExpectStatus(state.log->LogBinary(LOGLEVEL_BINARY, 1, kCaptured, 1, false), ZELLOG_E_INVALIDARG,
                       "LogBinary into a handle never given out");
    ok &= ExpectStatus(state.log->EndBinary(capture), 0, "EndBinary");
    // Ending a capture makes its handle invalid, so a second end is refused and must not write the
    // blocks again.
    ok &= ExpectStatus(state.log->EndBinary(capture), ZELLOG_E_INVALIDARG, "EndBinary of an ended capture");

    ExpectedBytes& e = state.expected;
    e.Add("\r\n>>>>>>>>>> Binary output - in file:");
    e.Add(InFolder(state, "cap.bin").Get());
    e.Add("\r\n");
    e.Add("\r\n<<<<<<<<<< Start binary output\r\ncap.bin\r\n");
    // In the raw block the bytes stand as they are, the zero included, followed by the CR LF that
    // begins the closing line.
    e.Add(kCaptured, sizeof(kCaptured));
    e.Add("\r\n           End binary output >>>>>>>>>>\r\n");
    e.Add("\r\n<<<<<<<<<< Start binary hex output\r\ncap.bin\r\n");
    e.Add("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 |ABCDEFGHIJKLMNOP|\r\n");
    // A row holds 16 bytes, so 20 bytes give a full row and one of 4, filled with spaces up to the
    // text column. In that column 00 and 7F are shown as dots, 20 as a space and 7E as itself.
    e.Add("00 7F 20 7E                                     |.. ~|\r\n");
    e.Add("           End binary hex output >>>>>>>>>>\r\n");
    return ok;
}

// Reads the dump while the log is still open, so EndBinary alone must have completed the file. The
// markers and line ends of the log's blocks must not appear in it.
bool DumpFileHoldsBytesAlone(HostState& state)
{
    g_smallFile.Clear();
    g_smallFile.Add(kCaptured, sizeof(kCaptured));
    return ExpectFileBytes(InFolder(state, "cap.bin"), g_smallFile);
}

bool ReleasedLogFileHoldsEveryRecord(HostState& state)
{
    if (!HaveLog(state))
        return false;
    // The file is compared only after the log is given back, when its records must have reached
    // the disk. The pointer is cleared before the comparison, so it cannot be used again even if
    // that fails.
    bool ok = ExpectStatus(state.manager->ReleaseLog(state.log), 0, "ReleaseLog");
    state.log = 0;
    ok &= ExpectFileBytes(InFolder(state, "host.log"), state.expected);
    return ok;
}

// ---- File streams straight from the factory ----

bool SyncFileStreamSlots(HostState& state)
{
    if (!HaveManager(state))
        return false;
    IZelLogStream* stream = state.manager->CreateStream(LOGOUTPUT_FILE);
    if (!ExpectTrue(stream != 0, "CreateStream(LOGOUTPUT_FILE) gives a stream"))
        return false;
    bool ok = ExpectCount(static_cast<long>(stream->GetOutputMask()), 1, "GetOutputMask");
    // A stream opened directly is given the full path, unlike GetLog, which takes a name.
    ok &= ExpectStatus(stream->Open(InFolder(state, "stream.txt").Get(), 0), 0, "Open");
    ok &= ExpectStatus(stream->Write("abc\r\n", 5), 0, "Write");
    ok &= ExpectStatus(stream->Flush(), 0, "Flush");
    ok &= ExpectStatus(stream->Close(), 0, "Close");
    // The refused text is also absent from the expected file, so a write that reports failure but
    // still leaves bytes behind is caught.
    ok &= ExpectStatus(stream->Write("lost", 4), ZELLOG_E_FAIL, "Write after Close");
    stream->Release();
    g_smallFile.Clear();
    g_smallFile.Add("abc\r\n");
    ok &= ExpectFileBytes(InFolder(state, "stream.txt"), g_smallFile);
    return ok;
}

bool AsyncFileStreamFlushDrains(HostState& state)
{
    if (!HaveManager(state))
        return false;
    IZelLogStream* stream = state.manager->CreateStream(LOGOUTPUT_FILE);
    if (!ExpectTrue(stream != 0, "CreateStream(LOGOUTPUT_FILE) gives a stream"))
        return false;
    bool ok = ExpectStatus(stream->Open(InFolder(state, "async.txt").Get(), LOGOPEN_ASYNC), 0, "Open");
    ok &= ExpectStatus(stream->Write("xyz", 3), 0, "Write");
    ok &= ExpectStatus(stream->Flush(), 0, "Flush");
    g_smallFile.Clear();
    g_smallFile.Add("xyz");
    // The file is read while the stream is still open. Releasing first would prove nothing about
    // Flush, because the bytes could then have been written by the release.
    ok &= ExpectFileBytes(InFolder(state, "async.txt"), g_smallFile);
    stream->Release();
    return ok;
}

// ---- The end ----

bool LastReleaseDestroys(HostState& state)
{
    if (!HaveManager(state))
        return false;
    // Gives 0 only if the checks before it left the count balanced at 1. It must stay the last
    // check, as the manager is cleared below.
    bool ok = ExpectCount(state.manager->Release(), 0, "last Release");
    state.manager = 0;
    return ok;
}

// A check is a plain function and its printed name, so the table is constant data and needs no
// start-up code.
struct Check {
    const char* name;
    bool (*run)(HostState&);
};

// The order matters. The manager is obtained first, the defaults and the debugger stream are
// tested before Configure succeeds, the log checks stand between GetLog and ReleaseLog, and the
// last Release ends the table. Insert a new check where the state it needs holds.
const Check kChecks[] = {
    {"GetLogManager through zellog.lib gives a manager", GetManagerThroughImportLibrary},
    {"a second GetLogManager gives the same manager", SecondGetGivesSameManager},
    {"AddRef and Release return the new count", AddRefAndReleaseCount},
    {"IsLevelEnabled is false for every level before Configure", NoLevelBeforeConfigure},
    {"IsOutputEnabled is true for both outputs before Configure", BothOutputsBeforeConfigure},
    {"Configure(null) returns E_POINTER", ConfigureNullIsEPointer},
    {"CreateStream(0) and CreateStream(3) return null", CreateStreamOfNoKind},
    {"ReleaseLog(null) returns 0", ReleaseLogOfNull},
    {"ReleaseConfig with no source held returns 0", ReleaseConfigWithoutSource},
    {"a debugger-output stream's Open, Write, Flush, Close and Release", DebuggerStreamSlots},
    {"Configure with a two-character LogPath returns E_FAIL", ShortLogPathFails},
    {"Configure reads every key from the host's IZelLogConfig in order", ConfigureCallsBackIntoHost},
    {"the configured level and output masks", ConfiguredMasks},
    {"ReleaseConfig after Configure returns 0 and calls nothing", ReleaseConfigAfterConfigure},
    {"GetLog gives one log per name", GetLogOnePerName},
    {"Log formats %d %s %c %x %ld %I64d %u %% through the variadic slot", LogFormatsArgumentTypes},
    {"LogWithSource writes the file name after its last backslash", LogWithSourceStripsFolders},
    {"LogTimed writes a timestamp", LogTimedWritesTimestamp},
    {"LogTimedWithSource writes the source name whole", LogTimedWithSourceKeepsName},
    {"ZELLOG_LOG_AT and ZELLOG_LOG_TIMED_AT write the file name alone", MacrosPassShortSourceNames},
    {"Indent returns the depth before the change", IndentReturnsPreviousDepth},
    {"a record at depth 0x7FFFFFFF returns 0", DeepestIndentationStillWrites},
    {"filtered and refused records return 1 and E_POINTER", RefusedRecordsWriteNothing},
    {"LogBinary writes the bytes unchanged", LogBinaryWritesBytesUnchanged},
    {"BeginBinary, LogBinary, EndBinary dump a file, a raw and a hex block", CaptureDumpsThreeBlocks},
    {"the dump file holds the captured bytes alone", DumpFileHoldsBytesAlone},
    {"after ReleaseLog the log file holds exactly the records", ReleasedLogFileHoldsEveryRecord},
    {"a file stream's Open, Write, Flush, Close and Release", SyncFileStreamSlots},
    {"an asynchronous file stream holds the bytes after Flush", AsyncFileStreamFlushDrains},
    {"the last Release returns 0", LastReleaseDestroys},
};

// Files the checks leave in the folder. A check that creates another one must add it here, because
// RemoveDirectoryA fails on a folder that is not empty.
const char* const kHostFiles[] = {"host.log", "cap.bin", "stream.txt", "async.txt"};

// A fresh folder of this process's own under the temporary folder.
void PrepareFolder(HostState& state)
{
    char temp[260];
    unsigned long length = GetTempPathA(sizeof(temp), temp);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too short. In
    // both cases folderReady stays false and ConfigureCallsBackIntoHost reports the missing
    // folder.
    if (length == 0 || length >= sizeof(temp))
        return;
    // The path from GetTempPathA ends in a backslash, so the folder name follows it directly.
    state.folder.Add(temp).Add("zellog_msvc_host_").AddDecimal(GetCurrentProcessId());
    state.folderSlash.Add(state.folder.Get()).Add("\\");
    // Process ids come round again: an earlier run that ended early may have left it.
    const unsigned long kAlreadyExists = 183;
    // GetLastError is reached only when CreateDirectoryA has returned 0, with no other call in
    // between that could replace the code.
    state.folderReady = CreateDirectoryA(state.folder.Get(), 0) != 0 || GetLastError() == kAlreadyExists;
}

void RemoveFolder(const HostState& state)
{
    // Without this test an empty folder text would make InFolder return bare file names, and the
    // deletions would go to the current directory.
    if (!state.folderReady)
        return;
    // Results are ignored, since a failed check may have left some of these files uncreated.
    for (const char* name : kHostFiles)
        DeleteFileA(InFolder(state, name).Get());
    RemoveDirectoryA(state.folder.Get());
}

// The attribute turns into a compile error any new member whose initialiser would have to run at
// start-up, where otherwise it would silently stay zeroed.
[[clang::require_constant_initialization]] HostState g_state;

} // namespace

// Runs the table from top to bottom and goes on after a failure, so one run reports on each check.
// Detail lines are printed while a check runs and so stand above its own FAIL line.
extern "C" void __cdecl HostMain()
{
    HostState& state = g_state;
    PrepareFolder(state);
    long passed = 0, failed = 0;
    for (const Check& check : kChecks) {
        bool ok = check.run(state);
        Print(ok ? "PASS  " : "FAIL  ");
        Print(check.name);
        Print("\n");
        // Both operands are variables of the same type, so the conditional yields the variable
        // itself and the increment changes the chosen counter.
        ++(ok ? passed : failed);
    }
    // Comes after the last check, when the log and the manager have been given back, so that their
    // files can be deleted.
    RemoveFolder(state);
    PrintDecimal(passed);
    Print(" passed, ");
    PrintDecimal(failed);
    Print(" failed\n");
    // Ends the process here, as there is no C runtime to return to. The exit code is 1 if at least
    // one check failed, whatever the number, and 0 otherwise.
    ExitProcess(failed ? 1 : 0);
}
