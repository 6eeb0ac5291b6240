/*
 * Runs Configure on a directly constructed manager with fake settings, then reads the outcome back
 * through the manager's getters and the fake's own records of keys asked, sizes stated and
 * releases. A table covers single calls on a new manager. The separate tests cover what depends on
 * sequence: the order of keys, settings that build up over several calls, and which source is
 * still held after a call ends in an exception. Sources are local objects that the manager may
 * release later, so one that can stay held must outlive the manager.
 */
#include "manager/CZelLogManager.h"
#include "support/FakeSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The order matters: these names are compared element by element with the keys the fake was asked
// for.
const std::vector<std::string> kSingleLevels = {"LevelError",      "LevelDebug",  "LevelBinary",
                                                "LevelEntry_Exit", "LevelTiming", "LevelFreeText"};

// The keys in the order they are asked for; with LevelAll "Yes" the single levels are not.
std::vector<std::string> Keys(bool singleLevels)
{
    std::vector<std::string> keys = {"LogPath", "LevelAll"};
    if (singleLevels)
        keys.insert(keys.end(), kSingleLevels.begin(), kSingleLevels.end());
    for (const char* key : {"LogFile", "LogWin32Debug", "LogMaxSizeKB", "LogRotateDaily", "LogTimestampAll",
                            "LogCrashJournal"})
        keys.push_back(key);
    return keys;
}

// Both lists are built at start-up from kSingleLevels, so they must stay below it: objects in one
// source file are initialized in the order they are defined.
const std::vector<std::string> kAllKeys = Keys(true);
const std::vector<std::string> kKeysWithLevelAll = Keys(false);

using Manager = std::unique_ptr<CZelLogManager>;

// Probes all 32 bits, not just the named levels, so LevelAll (0xFFFFFFFF) can be told from the six
// single levels together (0x3F).
unsigned long LevelMask(CZelLogManager& m)
{
    unsigned long mask = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (m.IsLevelEnabled(1UL << bit))
            mask |= 1UL << bit;
    return mask;
}

// Gives 3 when both outputs are on, which is how a new manager starts.
unsigned long OutputMask(CZelLogManager& m)
{
    return (m.IsOutputEnabled(LOGOUTPUT_FILE) ? LOGOUTPUT_FILE : 0) |
           (m.IsOutputEnabled(LOGOUTPUT_WIN32DEBUG) ? LOGOUTPUT_WIN32DEBUG : 0);
}

// The settings for one call and the state expected after it. Where the status is a failure, the
// expected state is that of a new manager: no folder, no levels, both outputs on.
struct Case {
    const char* name;
    std::map<std::string, std::string> values;
    ZelStatus status;
    std::string folder;
    unsigned long levels;
    unsigned long outputs;
};

class ConfigureCases : public ::testing::TestWithParam<Case> {};

TEST_P(ConfigureCases, OneCallFromANewManager)
{
    const Case& c = GetParam();
    Manager manager(new CZelLogManager());
    FakeSettings settings;
    settings.values = c.values;
    EXPECT_EQ(manager->Configure(&settings), c.status);
    EXPECT_EQ(manager->GetLogFolder(), c.folder);
    EXPECT_EQ(LevelMask(*manager), c.levels);
    EXPECT_EQ(OutputMask(*manager), c.outputs);
    EXPECT_EQ(settings.releases, 0) << "a call that returns never releases its own source";
    // Every read must state the same size, 259. The closing zero is not counted in it, since a
    // folder of 259 characters is accepted.
    for (unsigned long size : settings.sizes)
        EXPECT_EQ(size, 259UL);
}

// One short of the stated size: with a backslash it is 259 characters and fits, while with an "x"
// it would need a 260th for the appended backslash and fails.
const std::string k258(258, 'd');

// A path needs at least three characters, so "C:" fails and "C:\" passes. When the path fails,
// LevelAll "Yes" has no effect. Level keys act only on "Yes" and output keys only on "No", whole
// and in any letter case: "yEs" turns its level on, but "Yes " and "Y" do not, and "No " leaves
// the output on.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigureCases,
    ::testing::Values(
        Case{"NoLogPath", {{"LevelAll", "Yes"}}, ZELLOG_E_FAIL, "", 0, 3},
        Case{"TwoCharacters", {{"LogPath", "C:"}, {"LevelAll", "Yes"}}, ZELLOG_E_FAIL, "", 0, 3},
        Case{"DriveAndBackslash", {{"LogPath", "C:\\"}}, 0, "C:\\", 0, 3},
        Case{"BackslashAppended", {{"LogPath", "C:\\logs"}}, 0, "C:\\logs\\", 0, 3},
        Case{"ForwardSlashGetsABackslash", {{"LogPath", "C:/logs/"}}, 0, "C:/logs/\\", 0, 3},
        Case{"LevelAllLowerCase", {{"LogPath", "C:\\l\\"}, {"LevelAll", "yes"}}, 0, "C:\\l\\", 0xFFFFFFFFUL, 3},
        Case{"SingleLevels",
             {{"LogPath", "C:\\l"}, {"LevelDebug", "YES"}, {"LevelError", "No"}},
             0, "C:\\l\\", LOGLEVEL_DEBUG, 3},
        Case{"EveryLevelKey",
             {{"LogPath", "C:\\l"}, {"LevelError", "Yes"}, {"LevelDebug", "Yes"}, {"LevelBinary", "Yes"},
              {"LevelEntry_Exit", "Yes"}, {"LevelTiming", "Yes"}, {"LevelFreeText", "Yes"}},
             0, "C:\\l\\", 0x3F, 3},
        Case{"OnlyTheWholeWordCounts",
             {{"LogPath", "C:\\l"}, {"LevelError", "Yes "}, {"LevelDebug", "Y"}, {"LevelBinary", "yEs"},
              {"LogFile", "N"}, {"LogWin32Debug", "No "}},
             0, "C:\\l\\", LOGLEVEL_BINARY, 3},
        Case{"LogFileNoLowerCase", {{"LogPath", "C:\\l"}, {"LogFile", "no"}}, 0, "C:\\l\\", 0, LOGOUTPUT_WIN32DEBUG},
        Case{"LogFileYesChangesNothing", {{"LogPath", "C:\\l"}, {"LogFile", "Yes"}}, 0, "C:\\l\\", 0, 3},
        Case{"BothOutputsOff", {{"LogPath", "C:\\l"}, {"LogFile", "NO"}, {"LogWin32Debug", "No"}}, 0, "C:\\l\\", 0, 0},
        Case{"FolderFillsTheBufferWithItsBackslash", {{"LogPath", k258 + "\\"}}, 0, k258 + "\\", 0, 3},
        Case{"BackslashWouldNotFit", {{"LogPath", k258 + "x"}, {"LevelAll", "Yes"}}, ZELLOG_E_FAIL, "", 0, 3}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Configure, NullSourceChangesNothing)
{
    Manager manager(new CZelLogManager());
    EXPECT_EQ(manager->Configure(nullptr), ZELLOG_E_POINTER);
    EXPECT_EQ(manager->ReleaseConfig(), 0);
}

TEST(Configure, KeysAreAskedInOrderAndLevelAllSkipsTheSingleLevels)
{
    Manager manager(new CZelLogManager());
    FakeSettings some{{"LogPath", "C:\\l"}};
    manager->Configure(&some);
    EXPECT_EQ(some.asked, kAllKeys);

    FakeSettings all{{"LogPath", "C:\\l"}, {"LevelAll", "Yes"}};
    manager->Configure(&all);
    EXPECT_EQ(all.asked, kKeysWithLevelAll);

    // Once every level is on, later calls do not ask for single levels either.
    FakeSettings later{{"LogPath", "C:\\m"}};
    manager->Configure(&later);
    EXPECT_EQ(later.asked, kKeysWithLevelAll);

    // With no LogPath to read, the call ends at once, before any key that could change levels or
    // outputs.
    FakeSettings failing;
    manager->Configure(&failing);
    EXPECT_EQ(failing.asked, std::vector<std::string>({"LogPath"}));
}

TEST(Configure, BuildsUpOverCalls)
{
    Manager manager(new CZelLogManager());
    FakeSettings first{{"LogPath", "C:\\one"}, {"LevelError", "Yes"}, {"LogFile", "No"}};
    FakeSettings second{{"LogPath", "C:\\two\\"}, {"LevelDebug", "Yes"}, {"LogFile", "Yes"}};
    EXPECT_EQ(manager->Configure(&first), 0);
    EXPECT_EQ(manager->Configure(&second), 0);
    // Error from the first call and debug from the second: levels are added, whereas the folder is
    // replaced.
    EXPECT_EQ(LevelMask(*manager), 0x03UL);
    EXPECT_EQ(OutputMask(*manager), LOGOUTPUT_WIN32DEBUG) << "file output stays off";
    EXPECT_EQ(manager->GetLogFolder(), "C:\\two\\");

    // A failing call keeps what the earlier ones set.
    FakeSettings failing{{"LogPath", "x"}, {"LevelAll", "Yes"}, {"LogWin32Debug", "No"}};
    // The one-character path is too short, so neither LevelAll nor LogWin32Debug from the same
    // source takes effect.
    EXPECT_EQ(manager->Configure(&failing), ZELLOG_E_FAIL);
    EXPECT_EQ(manager->GetLogFolder(), "C:\\two\\");
    EXPECT_EQ(LevelMask(*manager), 0x03UL);
    EXPECT_EQ(OutputMask(*manager), LOGOUTPUT_WIN32DEBUG);
    EXPECT_EQ(failing.releases, 0);
    EXPECT_EQ(manager->ReleaseConfig(), 0);
    EXPECT_EQ(failing.releases, 0) << "nothing is held after a call that returned";
}

TEST(Configure, ASourceWhoseCallFailsStaysHeldUntilReleased)
{
    // Declared outside the inner block because the manager's destructor still releases the held
    // source.
    FakeSettings throwing{{"LogPath", "C:\\l"}};
    // LevelDebug comes after LogPath, LevelAll and LevelError, so the exception leaves Configure
    // partway through its reads.
    throwing.throwOn = "LevelDebug";
    FakeSettings next{{"LogPath", "C:\\n"}};
    {
        Manager manager(new CZelLogManager());
        EXPECT_THROW(manager->Configure(&throwing), std::runtime_error);
        EXPECT_EQ(throwing.releases, 0);
        EXPECT_EQ(manager->ReleaseConfig(), 0);
        EXPECT_EQ(throwing.releases, 1);
        // The hold is already gone, so a second ReleaseConfig succeeds without releasing again.
        EXPECT_EQ(manager->ReleaseConfig(), 0);
        EXPECT_EQ(throwing.releases, 1);

        // The next Configure releases a held source; so does the teardown.
        EXPECT_THROW(manager->Configure(&throwing), std::runtime_error);
        EXPECT_EQ(manager->Configure(&next), 0);
        EXPECT_EQ(throwing.releases, 2);
        // Leaves the source held once more, so that the end of the block brings the third release.
        EXPECT_THROW(manager->Configure(&throwing), std::runtime_error);
    }
    EXPECT_EQ(throwing.releases, 3);
    EXPECT_EQ(next.releases, 0);
}

TEST(Configure, AValueThatFillsTheStatedSizeStillEndsInZero)
{
    Manager manager(new CZelLogManager());
    // All 259 characters are taken and the last is not a backslash, so one would have to be
    // appended.
    FakeSettings settings{{"LogPath", std::string(259, 'p')}};
    EXPECT_EQ(manager->Configure(&settings), ZELLOG_E_FAIL) << "no room for the backslash";
    FakeSettings exact{{"LogPath", std::string(258, 'p') + "\\"}};
    EXPECT_EQ(manager->Configure(&exact), 0);
    EXPECT_EQ(manager->GetLogFolder().size(), 259u);
}

} // namespace
