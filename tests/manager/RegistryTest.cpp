/*
 * Exercises the manager's registry of logs on real files, and its choice of stream. GetLog returns
 * the same log for a name it already holds; for a new name it opens the log under the configured
 * folder and registers it, and a failure gives null and leaves no entry. ReleaseLog takes a log
 * out by its pointer, after which the same name opens anew. The tests release a log before they
 * read its file.
 */
#include "manager/CZelLogManager.h"
#include "streams/CZelWin32DebugLogStream.h"
#include "streams/TqFileLogStream.h"
#include "support/FakeSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A manager configured on a fresh folder with every level on.
class RegistryTest : public ::testing::Test {
protected:
    // LogPath falls back to the temporary folder, but LevelAll becomes Yes whatever the caller
    // passed; a test that needs single levels calls the manager directly.
    void Configure(std::map<std::string, std::string> values = {})
    {
        FakeSettings settings;
        settings.values = values;
        if (!settings.values.count("LogPath"))
            settings.values["LogPath"] = folder.Path();
        settings.values["LevelAll"] = "Yes";
        ASSERT_EQ(manager->Configure(&settings), 0);
    }

    // Declared before the manager and so destroyed after it, since members go in reverse order:
    // the manager is gone before its folder is.
    TempFolder folder;
    std::unique_ptr<CZelLogManager> manager{new CZelLogManager()};
};

TEST_F(RegistryTest, OneLogPerNameWhateverTheFlags)
{
    Configure({{"LogWin32Debug", "No"}});
    IZelLog* first = manager->GetLog("a.log", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->GetLog("a.log", LOGOPEN_ASYNC | LOGOPEN_APPEND), first);
    EXPECT_EQ(first->Log(LOGLEVEL_DEBUG, "one"), 0);
    // One release is enough although GetLog ran twice: repeated calls for a name are not counted.
    manager->ReleaseLog(first);
    // The later flags were ignored: the file was written synchronously and rotated once.
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), "DEBUG: one\r\n");
    EXPECT_FALSE(FileExists(folder / "a.bk0"));
}

// Each log keeps a copy of the level mask for its level test: a Configure reaches the
// logs handed out before it.
TEST_F(RegistryTest, ALevelTurnedOnLaterReachesTheLogsAlreadyOut)
{
    // Goes past the fixture's Configure, which would turn every level on and leave nothing to
    // filter.
    FakeSettings first{{"LogPath", folder.Path()}, {"LevelDebug", "Yes"}, {"LogWin32Debug", "No"}};
    ASSERT_EQ(manager->Configure(&first), 0);
    IZelLog* log = manager->GetLog("a.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Log(LOGLEVEL_ERROR, "before"), ZELLOG_S_FILTERED);
    FakeSettings second{{"LogPath", folder.Path()}, {"LevelError", "Yes"}};
    ASSERT_EQ(manager->Configure(&second), 0);
    EXPECT_EQ(log->Log(LOGLEVEL_ERROR, "after"), 0);
    EXPECT_EQ(log->Log(LOGLEVEL_TIMING, "never"), ZELLOG_S_FILTERED);
    manager->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), "ERROR: after\r\n");
}

TEST_F(RegistryTest, NamesThatDifferInCaseAreTwoLogs)
{
    // Debugger output only: Windows file names ignore case, so two files would collide.
    Configure({{"LogFile", "No"}});
    IZelLog* lower = manager->GetLog("a.log", 0);
    IZelLog* upper = manager->GetLog("A.LOG", 0);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(lower, upper);
    manager->ReleaseLog(lower);
    EXPECT_EQ(manager->GetLog("A.LOG", 0), upper);
    manager->ReleaseLog(upper);
}

TEST_F(RegistryTest, BothOutputsOffGiveTheSharedNullLog)
{
    Configure({{"LogFile", "No"}, {"LogWin32Debug", "No"}});
    IZelLog* log = manager->GetLog("a.log", 0);
    ASSERT_NE(log, nullptr);
    // The null log is tied to no name, so b.log gets the same pointer. ReleaseLog leaves it alive,
    // and its Log returns 0 although no file appears.
    EXPECT_EQ(manager->GetLog("b.log", 0), log);
    EXPECT_EQ(manager->ReleaseLog(log), 0);
    EXPECT_EQ(log->Log(LOGLEVEL_ERROR, "still usable"), 0);
    EXPECT_EQ(manager->GetLog("a.log", 0), log);
    EXPECT_FALSE(FileExists(folder / "a.log"));
}

TEST_F(RegistryTest, DebuggerOutputOnlyOpensNoFile)
{
    Configure({{"LogFile", "No"}});
    IZelLog* log = manager->GetLog("a.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "to the debugger"), 0);
    manager->ReleaseLog(log);
    EXPECT_FALSE(FileExists(folder / "a.log"));
}

TEST_F(RegistryTest, AFailedOpenRegistersNothingAndTheNextCallTriesAfresh)
{
    // A file where the log folder should be: the folder cannot be made.
    std::string blocked = folder / "blocked";
    WriteFileBytes(blocked, "x");
    // Configure accepts this path because the folder is not made until GetLog opens a file in it.
    Configure({{"LogPath", blocked}, {"LogWin32Debug", "No"}});
    EXPECT_EQ(manager->GetLog("a.log", 0), nullptr);
    ASSERT_TRUE(DeleteFileW(Widen(blocked).c_str()));
    IZelLog* log = manager->GetLog("a.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "now"), 0);
    manager->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(blocked + "\\a.log"), "DEBUG: now\r\n");
}

TEST_F(RegistryTest, ReleaseLogOfUnknownPointersChangesNothing)
{
    Configure({{"LogWin32Debug", "No"}});
    IZelLog* log = manager->GetLog("a.log", 0);
    ASSERT_NE(log, nullptr);
    int onStack = 0;
    EXPECT_EQ(manager->ReleaseLog(nullptr), 0);
    // A stack address stands for a pointer the manager never gave out. ReleaseLog has to compare
    // addresses before it calls anything through the pointer; the same holds for the second
    // release of log below.
    EXPECT_EQ(manager->ReleaseLog(reinterpret_cast<IZelLog*>(&onStack)), 0);
    EXPECT_EQ(manager->GetLog("a.log", 0), log);
    EXPECT_EQ(manager->ReleaseLog(log), 0);
    EXPECT_EQ(manager->ReleaseLog(log), 0) << "given back twice";

    // After ReleaseLog the name builds a new log (rotating the former file away).
    IZelLog* again = manager->GetLog("a.log", LOGOPEN_APPEND);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Log(LOGLEVEL_DEBUG, "again"), 0);
    manager->ReleaseLog(again);
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), "DEBUG: again\r\n");
}

TEST_F(RegistryTest, NullNameAndOverlongPathGiveNullAndRegisterNothing)
{
    Configure({{"LogWin32Debug", "No"}});
    EXPECT_EQ(manager->GetLog(nullptr, 0), nullptr);
    // The folder path ends in a backslash, so folder and name come to 259 characters, which with
    // the closing zero fill MAX_PATH (260). One more "n" makes 260 characters and is refused.
    std::string longest(259 - folder.Path().size(), 'n');
    IZelLog* fits = manager->GetLog(longest.c_str(), LOGOPEN_APPEND);
    // Wine may refuse a 259-character path itself; the point is that one more is refused here.
    if (fits)
        manager->ReleaseLog(fits);
    EXPECT_EQ(manager->GetLog((longest + "n").c_str(), 0), nullptr);
}

TEST_F(RegistryTest, BeforeAnyConfigurationThePathIsTheNameAlone)
{
    FakeSettings levels{{"LogPath", "x"}, {"LevelAll", "Yes"}};
    manager->Configure(&levels); // refused: the folder stays empty
    std::string name = "zellog-registry-relative.log";
    IZelLog* log = manager->GetLog(name.c_str(), 0);
    ASSERT_NE(log, nullptr);
    manager->ReleaseLog(log);
    std::wstring current(MAX_PATH, L'\0');
    // GetCurrentDirectoryW returns the length without the closing zero, so the resize cuts the
    // buffer down to the path itself.
    current.resize(GetCurrentDirectoryW(MAX_PATH, &current[0]));
    std::string inCurrent = Narrow(current) + "\\" + name;
    EXPECT_TRUE(FileExists(inCurrent));
    DeleteFileW(Widen(inCurrent).c_str());
}

struct StreamCase {
    const char* name;
    std::map<std::string, std::string> values;
    unsigned long kind;
    int expected; // 0 none, 1 file stream, 2 debugger stream
};

class CreateStreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CreateStreamCases, ByKind)
{
    const StreamCase& c = GetParam();
    std::unique_ptr<CZelLogManager> manager(new CZelLogManager());
    FakeSettings settings;
    settings.values = c.values;
    // The status is not checked: rows without values have no LogPath, so Configure fails and the
    // manager keeps both outputs on as constructed.
    manager->Configure(&settings);
    IZelLogStream* stream = manager->CreateStream(c.kind);
    switch (c.expected) {
    case 0: EXPECT_EQ(stream, nullptr); break;
    // A dynamic_cast of a null pointer gives null, so this also fails when no stream came back.
    case 1: EXPECT_NE(dynamic_cast<TqFileLogStream*>(stream), nullptr); break;
    case 2: EXPECT_NE(dynamic_cast<CZelWin32DebugLogStream*>(stream), nullptr); break;
    }
    if (stream) {
        EXPECT_EQ(stream->GetOutputMask(), c.kind);
        stream->Release();
    }
}

// The kind must be exactly one output, and that output must be on: 3 gives null although both are
// on, 4 matches neither, and the file kind gives null once LogFile is No.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateStreamCases,
    ::testing::Values(StreamCase{"Zero", {}, 0, 0}, StreamCase{"File", {}, LOGOUTPUT_FILE, 1},
                      StreamCase{"Debugger", {}, LOGOUTPUT_WIN32DEBUG, 2}, StreamCase{"BothBits", {}, 3, 0},
                      StreamCase{"Four", {}, 4, 0},
                      StreamCase{"FileAfterLogFileNo", {{"LogPath", "C:\\l"}, {"LogFile", "No"}}, LOGOUTPUT_FILE, 0},
                      StreamCase{"DebuggerAfterLogFileNo", {{"LogPath", "C:\\l"}, {"LogFile", "No"}},
                                 LOGOUTPUT_WIN32DEBUG, 2}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

} // namespace
