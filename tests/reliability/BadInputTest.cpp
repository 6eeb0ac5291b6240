// What a host can hand zellog.dll through its interfaces, driven as a host drives it:
// null pointers, sizes at and beyond the limits, unknown and ended capture handles,
// logs given back twice, settings that fill their buffer, a manager asked for again
// after its last Release. Each gives its documented status and none crashes.
#include "support/FakeSettings.h"
#include "support/HostSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

const ZelStatus kOk = ZELLOG_S_OK;
const ZelStatus kFiltered = ZELLOG_S_FILTERED;
const ZelStatus kPointer = ZELLOG_E_POINTER;
const ZelStatus kInvalidArg = ZELLOG_E_INVALIDARG;
const ZelStatus kOutOfMemory = ZELLOG_E_OUTOFMEMORY;
const ZelCaptureHandle kNeverGivenOut = 0x1234;

// The text expected in the file, "<ts>" standing for a 24-character timestamp.
bool MatchesWithTimestamps(const std::string& actual, const std::string& expected)
{
    static const std::regex timestamp("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} ");
    size_t at = 0;
    size_t from = 0;
    for (;;) {
        size_t marker = expected.find("<ts>", from);
        std::string piece = expected.substr(from, marker == std::string::npos ? std::string::npos : marker - from);
        if (actual.compare(at, piece.size(), piece) != 0)
            return false;
        at += piece.size();
        if (marker == std::string::npos)
            return at == actual.size();
        if (actual.size() < at + 24 || !std::regex_match(actual.substr(at, 24), timestamp))
            return false;
        at += 24;
        from = marker + 4;
    }
}

// A synchronous log in a file of its own, so that each call's bytes can be read back.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.IsReady());
        log = host->GetLog("bad.log", 0);
        ASSERT_NE(log, nullptr);
    }
    void TearDown() override
    {
        if (log)
            host->ReleaseLog(log);
    }

    // What the calls so far added to the file.
    std::string Written()
    {
        std::string all = ReadFileBytes(folder / "bad.log");
        std::string added = all.substr(m_seen);
        m_seen = all.size();
        return added;
    }

    TempFolder folder;
    HostSession host{folder.Path(), {{"LogWin32Debug", "No"}}};
    IZelLog* log = nullptr;

private:
    size_t m_seen = 0;
};

struct LogCall {
    const char* label;
    std::function<ZelStatus(IZelLog*)> call;
    ZelStatus status;
    std::string written;
};

const std::string kMegabyte(1000000, 'm');

const std::vector<LogCall> kLogCalls = {
    // Null pointers: refused before the level is looked at.
    {"Log null format", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, nullptr); }, kPointer, ""},
    {"Log null format, level off", [](IZelLog* l) { return l->Log(0, nullptr); }, kPointer, ""},
    {"LogWithSource null format", [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "a.cpp", 1, nullptr); },
     kPointer, ""},
    {"LogTimed null format", [](IZelLog* l) { return l->LogTimed(LOGLEVEL_DEBUG, nullptr); }, kPointer, ""},
    {"LogTimedWithSource null format",
     [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, "a.cpp", 1, nullptr); }, kPointer, ""},
    {"LogBinary null data", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, nullptr, 5, true); }, kPointer,
     ""},
    {"LogBinary null data, size 0", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, nullptr, 0, true); },
     kPointer, ""},
    {"LogBinary null data, unknown capture",
     [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, kNeverGivenOut, nullptr, 5, true); }, kPointer, ""},
    {"BeginBinary null name",
     [](IZelLog* l) {
         ZelCaptureHandle h = 7;
         ZelStatus s = l->BeginBinary(nullptr, LOGDUMP_RAW, &h);
         return h == 7 ? s : ZELLOG_E_FAIL;
     },
     kPointer, ""},
    {"BeginBinary null handle variable", [](IZelLog* l) { return l->BeginBinary("c", LOGDUMP_RAW, nullptr); },
     kPointer, ""},
    // A null source file name is an empty name.
    {"LogWithSource null source", [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, nullptr, 12, "m"); }, kOk,
     "DEBUG: : 12 m\r\n"},
    {"LogTimedWithSource null source",
     [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, nullptr, -3, "m"); }, kOk,
     "DEBUG: <ts>: -3 m\r\n"},
    // Levels.
    {"level 0", [](IZelLog* l) { return l->Log(0, "never"); }, kFiltered, ""},
    {"undefined level bit", [](IZelLog* l) { return l->Log(0x40, "odd"); }, kOk, "UNKNOWN: odd\r\n"},
    // Unknown capture handles: refused once the level is on, filtered before that.
    {"LogBinary unknown capture",
     [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, kNeverGivenOut, "x", 1, true); }, kInvalidArg, ""},
    {"LogBinary unknown capture, level off", [](IZelLog* l) { return l->LogBinary(0, kNeverGivenOut, "x", 1, true); },
     kFiltered, ""},
    {"EndBinary 0", [](IZelLog* l) { return l->EndBinary(0); }, kInvalidArg, ""},
    {"EndBinary unknown", [](IZelLog* l) { return l->EndBinary(kNeverGivenOut); }, kInvalidArg, ""},
    // Sizes.
    {"LogBinary size 0", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "", 0, true); }, kOk,
     "BINARY: \r\n"},
    {"LogBinary 1 MB", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, kMegabyte.data(), 1000000, true); },
     kOk, "BINARY: " + kMegabyte + "\r\n"},
    {"message of 1 MB", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "%s", kMegabyte.c_str()); }, kOk,
     "DEBUG: " + kMegabyte.substr(0, 99998) + "\r\n"},
    {"format widened to 1 MB", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "%1000000d", 7); }, kOk,
     "DEBUG: " + std::string(99998, ' ') + "\r\n"},
    {"source name of 1 MB", [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, kMegabyte.c_str(), 5, "x"); },
     kOk, "DEBUG: " + kMegabyte.substr(0, 99998) + "x\r\n"},
    // A message ends at its first zero byte.
    {"a %c of 0", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "a%s%cb", "x", 0); }, kOk, "DEBUG: ax\r\n"},
    // Formats the printf rules do not define: msvcrt's lenient reading, no crash.
    {"lone percent", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, Unchecked("100%")); }, kOk, "DEBUG: 100\r\n"},
    {"unknown conversion", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, Unchecked("a%qb")); }, kOk, "DEBUG: aqb\r\n"},
};

TEST_F(BadInput, LogCalls)
{
    for (const LogCall& c : kLogCalls) {
        EXPECT_EQ(c.call(log), c.status) << c.label;
        std::string written = Written();
        EXPECT_TRUE(MatchesWithTimestamps(written, c.written))
            << c.label << ": wrote \"" << written.substr(0, 200) << "\" (" << written.size() << " bytes)";
    }
}

TEST_F(BadInput, CaptureHandlesAndSizesAtTheLimit)
{
    ZelCaptureHandle full = 0;
    ASSERT_EQ(log->BeginBinary("full", LOGDUMP_RAW, &full), kOk);
    ASSERT_NE(full, 0u);
    const std::string bytes(99999, 'c');
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, full, bytes.data(), 99999, false), kOutOfMemory);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, full, bytes.data(), 99998, false), kOk);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, full, bytes.data(), 1, false), kOutOfMemory);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, full, bytes.data(), 0, false), kOk);

    // A handle of another log's capture is no capture of this one.
    IZelLog* other = host->GetLog("other.log", 0);
    ASSERT_NE(other, nullptr);
    ZelCaptureHandle foreign = 0;
    ASSERT_EQ(other->BeginBinary("foreign", LOGDUMP_RAW, &foreign), kOk);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, foreign, "x", 1, false), kInvalidArg);
    EXPECT_EQ(log->EndBinary(foreign), kInvalidArg);
    host->ReleaseLog(other);

    EXPECT_EQ(Written(), "");
    EXPECT_EQ(log->EndBinary(full), kOk);
    EXPECT_EQ(Written(), "\r\n<<<<<<<<<< Start binary output\r\nfull\r\n" + bytes.substr(0, 99998) +
                             "\r\n           End binary output >>>>>>>>>>\r\n");
    // Ended: the handle is no capture any more.
    EXPECT_EQ(log->EndBinary(full), kInvalidArg);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, full, "x", 1, false), kInvalidArg);

    // Dump modes without a known bit, and captures that got nothing, write nothing.
    ZelCaptureHandle quiet = 0;
    ASSERT_EQ(log->BeginBinary("quiet", 0xF8, &quiet), kOk);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, quiet, "abc", 3, true), kOk);
    EXPECT_EQ(log->EndBinary(quiet), kOk);
    ZelCaptureHandle empty = 0;
    ASSERT_EQ(log->BeginBinary("empty", LOGDUMP_RAW | LOGDUMP_HEX | LOGDUMP_FILE, &empty), kOk);
    EXPECT_EQ(log->EndBinary(empty), kOk);
    EXPECT_EQ(Written(), "");
    EXPECT_FALSE(FileExists(folder / "empty"));

    // A capture whose file path would pass 259 bytes is not cut to another name: the
    // log says the file could not be written and names the path whole.
    std::string name(260 - folder.Path().size(), 'n');
    ZelCaptureHandle longName = 0;
    ASSERT_EQ(log->BeginBinary(name.c_str(), LOGDUMP_FILE, &longName), kOk);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, longName, "abc", 3, false), kOk);
    EXPECT_EQ(log->EndBinary(longName), kOk);
    EXPECT_EQ(Written(), "\r\nFailed to log binary data, file:" + folder.Path() + name + "\r\n");
}

TEST_F(BadInput, ManagerCalls)
{
    IZelLogManager* again = nullptr;
    EXPECT_EQ(host.GetLogManager()(nullptr), kPointer);
    ASSERT_EQ(host.GetLogManager()(&again), kOk);
    EXPECT_EQ(again, host.Manager());
    EXPECT_EQ(again->Release(), 1) << "the null address added no reference";

    EXPECT_EQ(host->Configure(nullptr), kPointer);
    EXPECT_EQ(host->GetLog(nullptr, 0), nullptr);
    // An empty name: the path is the folder itself, which no file can be.
    EXPECT_EQ(host->GetLog("", 0), nullptr);
    EXPECT_EQ(host->ReleaseConfig(), kOk);
    EXPECT_EQ(host->ReleaseConfig(), kOk);

    // Pointers that are not registered logs change nothing.
    int onStack = 0;
    EXPECT_EQ(host->ReleaseLog(nullptr), kOk);
    EXPECT_EQ(host->ReleaseLog(reinterpret_cast<IZelLog*>(&onStack)), kOk);
    IZelLog* twice = host->GetLog("twice.log", 0);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(host->ReleaseLog(twice), kOk);
    EXPECT_EQ(host->ReleaseLog(twice), kOk) << "given back twice";
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "still here"), kOk);
    EXPECT_EQ(Written(), "DEBUG: still here\r\n");

    // Streams by kind: only the two single kinds exist.
    for (unsigned long kind : {0ul, 3ul, 4ul, 0xFFFFFFFFul})
        EXPECT_EQ(host->CreateStream(kind), nullptr) << kind;
    IZelLogStream* file = host->CreateStream(LOGOUTPUT_FILE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("x", 1), ZELLOG_E_FAIL) << "before Open";
    EXPECT_EQ(file->Open(nullptr, 0), kPointer);
    std::string path = folder / "stream.log";
    EXPECT_EQ(file->Open(path.c_str(), 0), kOk);
    EXPECT_EQ(file->Open(path.c_str(), 0), ZELLOG_E_FAIL) << "a second Open";
    EXPECT_EQ(file->Write("x", 1), kOk);
    file->Release();
    EXPECT_EQ(ReadFileBytes(path), "x");
    // This session has the debugger output switched off: no stream of that kind.
    EXPECT_EQ(host->CreateStream(LOGOUTPUT_WIN32DEBUG), nullptr);
}

// A manager of zellog.dll that the test configures itself and gives back.
class BadSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dll.Get(), nullptr);
        ASSERT_EQ(dll.Proc<PFN_GetLogManager>("GetLogManager")(&manager), kOk);
    }

    TempFolder folder;
    LoadedLibrary dll;
    IZelLogManager* manager = nullptr;
};

// A settings source that fills the stated 259 bytes and writes no terminating zero:
// the manager's own 260th byte ends the value.
TEST_F(BadSettings, ValuesThatFillTheWholeBuffer)
{

    // 259 characters without a final backslash: the backslash would not fit.
    std::string folder259 = folder.Path() + std::string(259 - folder.Path().size(), 'f');
    FakeSettings tooLong{{"LogPath", folder259 + "overflow"}, {"LevelAll", "Yes"}};
    EXPECT_EQ(manager->Configure(&tooLong), ZELLOG_E_FAIL);
    EXPECT_FALSE(manager->IsLevelEnabled(LOGLEVEL_DEBUG)) << "a refused configuration changes nothing";

    // 258 characters and the backslash: the folder fits, no log name does.
    std::string folder258 = folder259.substr(0, 258) + "\\";
    FakeSettings exact{{"LogPath", folder258 + "overflow"},
                       {"LevelAll", "Yes" + std::string(300, 'x')},
                       {"LevelDebug", "Yes"},
                       {"LogWin32Debug", "No"}};
    EXPECT_EQ(manager->Configure(&exact), kOk);
    for (unsigned long size : exact.sizes)
        EXPECT_EQ(size, 259u);
    // "Yes" followed by more is not "Yes": only the single level counts.
    EXPECT_TRUE(manager->IsLevelEnabled(LOGLEVEL_DEBUG));
    EXPECT_FALSE(manager->IsLevelEnabled(LOGLEVEL_ERROR));
    EXPECT_EQ(manager->GetLog("a.log", 0), nullptr);

    // A source that reports success and writes nothing gives an empty folder: refused.
    FakeSettings empty{{"LogPath", ""}};
    EXPECT_EQ(manager->Configure(&empty), ZELLOG_E_FAIL);
    EXPECT_EQ(manager->Release(), 0);
}

// The 259 bytes of a path count where a file is opened on it: the debugger output and
// the null log take any name.
TEST_F(BadSettings, ANameTooLongForAFileStillGetsTheOtherLogs)
{
    std::string folder258 = folder.Path() + std::string(258 - folder.Path().size(), 'f') + "\\";
    FakeSettings debuggerOnly{{"LogPath", folder258}, {"LevelAll", "Yes"}, {"LogFile", "No"}};
    ASSERT_EQ(manager->Configure(&debuggerOnly), kOk);
    IZelLog* debugger = manager->GetLog("debugger.log", 0);
    ASSERT_NE(debugger, nullptr);
    EXPECT_EQ(debugger->Log(LOGLEVEL_DEBUG, "to the debugger"), kOk);
    EXPECT_EQ(manager->ReleaseLog(debugger), kOk);

    FakeSettings noOutput{{"LogPath", folder258}, {"LogWin32Debug", "No"}};
    ASSERT_EQ(manager->Configure(&noOutput), kOk);
    IZelLog* nullLog = manager->GetLog("a.log", 0);
    ASSERT_NE(nullLog, nullptr);
    EXPECT_EQ(manager->GetLog("another name.log", 0), nullLog);
    EXPECT_EQ(nullLog->Log(LOGLEVEL_DEBUG, "nowhere"), kOk);
    EXPECT_EQ(manager->Release(), 0);
}

// Names that are not valid UTF-8 are read in the ANSI code page, as the narrow Windows
// file functions read them, so two such names stay two files; valid UTF-8 stays UTF-8.
TEST(BadNames, NamesThatAreNotUtf8AreReadInTheAnsiCodePage)
{
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the ANSI code page is UTF-8 here";
    auto ansi = [](const std::string& name) {
        wchar_t wide[MAX_PATH] = {};
        MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, MAX_PATH);
        return Narrow(wide);
    };
    const struct {
        std::string name;
        std::string onDisk;
    } cases[] = {
        {"Pr\xFC" "fung.log", ansi("Pr\xFC" "fung.log")},
        {"Pr\xF6" "fung.log", ansi("Pr\xF6" "fung.log")},
        {"Stra\xC3\x9F" "e.log", "Stra\xC3\x9F" "e.log"},
    };
    TempFolder folder;
    {
        HostSession host(folder.Path(), {{"LogWin32Debug", "No"}});
        ASSERT_TRUE(host.IsReady());
        for (const auto& c : cases) {
            IZelLog* log = host->GetLog(c.name.c_str(), 0);
            ASSERT_NE(log, nullptr) << c.onDisk;
            EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "%s", c.onDisk.c_str()), kOk);
            host->ReleaseLog(log);
        }
    }
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFileBytes(folder / c.onDisk), "DEBUG: " + c.onDisk + "\r\n");
        expected.push_back(c.onDisk);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder.Path()), expected);
}

// After the last Release the next GetLogManager builds a new manager, as unconfigured
// as the first; pointers of the old one are unknown to it.
TEST(BadLifetime, ANewManagerAfterTheLastRelease)
{
    TempFolder folder;
    LoadedLibrary dll;
    ASSERT_NE(dll.Get(), nullptr);
    auto getLogManager = dll.Proc<PFN_GetLogManager>("GetLogManager");
    FakeSettings settings{{"LogPath", folder.Path()}, {"LevelAll", "Yes"}, {"LogWin32Debug", "No"}};

    IZelLogManager* first = nullptr;
    ASSERT_EQ(getLogManager(&first), kOk);
    ASSERT_EQ(first->Configure(&settings), kOk);
    IZelLog* old = first->GetLog("a.log", LOGOPEN_ASYNC);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Log(LOGLEVEL_DEBUG, "first"), kOk);
    EXPECT_EQ(first->Release(), 0);
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), "DEBUG: first\r\n");

    IZelLogManager* second = nullptr;
    ASSERT_EQ(getLogManager(&second), kOk);
    EXPECT_FALSE(second->IsLevelEnabled(LOGLEVEL_DEBUG));
    EXPECT_TRUE(second->IsOutputEnabled(LOGOUTPUT_FILE | LOGOUTPUT_WIN32DEBUG));
    EXPECT_EQ(second->ReleaseLog(old), kOk);
    ASSERT_EQ(second->Configure(&settings), kOk);
    IZelLog* log = second->GetLog("a.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "second"), kOk);
    EXPECT_EQ(second->Release(), 0);
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), "DEBUG: second\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "a.bk0"), "DEBUG: first\r\n");
}

} // namespace
