/*
 * Checks RotateBackups against real files: a test fills a fresh temporary folder, rotates one path
 * and compares what the folder then holds with what it should hold. The parameterized cases go
 * through RotationCase, whose before and after maps are written out and read back by the same
 * names. Tests that need a subfolder, a locked file or a path of exact length stand on their own
 * below. Contents differ between the files of a test, so a file moved to the wrong generation
 * shows up as well as a missing one.
 */
#include "streams/BackupRotation.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// File name to contents. Comparing two of these also catches a file that should not be there.
typedef std::map<std::string, std::string> Files;

Files ReadFolder(const TempFolder& folder)
{
    Files files;
    for (const std::string& name : ListFolder(folder.Path()))
        files[name] = ReadFileBytes(folder / name);
    return files;
}

// The generation must be 0 to 15; 10 gives "a" and 15 gives "f".
std::string Hex(int generation)
{
    const char digits[] = "0123456789abcdef";
    return std::string(1, digits[generation]);
}

// The names in before, rotated and after are relative to the test's folder.
struct RotationCase {
    const char* title;
    Files before;
    const char* rotated;
    Files after;
    // The result expected of RotateBackups. It is true even where an empty log stays in place or
    // there was no log to move.
    bool pathFree;
};

Files AllSixteen()
{
    Files files{{"app.log", "log"}};
    for (int g = 0; g < 16; ++g)
        files["app.bk" + Hex(g)] = "was bk" + Hex(g);
    return files;
}

// The log becomes bk0, so the loop starts at 1: bk1 holds "was bk0" and bkf holds "was bke". The
// contents "was bkf" appear nowhere, since the oldest backup drops out.
Files AllSixteenRotated()
{
    Files files{{"app.bk0", "log"}};
    for (int g = 1; g < 16; ++g)
        files["app.bk" + Hex(g)] = "was bk" + Hex(g - 1);
    return files;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RotationCase.
void PrintTo(const RotationCase& c, std::ostream* out)
{
    *out << c.title;
}

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, MovesEveryGenerationUpByOne)
{
    const RotationCase& c = GetParam();
    TempFolder folder;
    for (const auto& file : c.before)
        WriteFileBytes(folder / file.first, file.second);

    // EXPECT rather than ASSERT, so that a wrong result still lets the folder be compared.
    EXPECT_EQ(RotateBackups((folder / c.rotated).c_str()), c.pathFree);

    EXPECT_EQ(ReadFolder(folder), c.after);
}

// The titles become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    ::testing::Values(
        RotationCase{"AllSixteen", AllSixteen(), "app.log", AllSixteenRotated(), true},
        RotationCase{"NoBackups", {{"app.log", "log"}}, "app.log", {{"app.bk0", "log"}}, true},
        RotationCase{"GapsMoveUpWithTheLog", {{"app.log", "log"}, {"app.bk0", "zero"}, {"app.bk2", "two"}},
                     "app.log", {{"app.bk0", "log"}, {"app.bk1", "zero"}, {"app.bk3", "two"}}, true},
        // Shifting for no file would push the oldest backup out and leave a gap at bk0.
        RotationCase{"NoLogLeavesTheBackupsWhereTheyAre", {{"app.bk0", "zero"}, {"app.bk2", "two"}}, "app.log",
                     {{"app.bk0", "zero"}, {"app.bk2", "two"}}, true},
        RotationCase{"AnEmptyLogIsNotRotated", {{"app.log", ""}, {"app.bk0", "zero"}}, "app.log",
                     {{"app.log", ""}, {"app.bk0", "zero"}}, true},
        RotationCase{"ExtensionsShareOneSeries",
                     {{"app.log", "L"}, {"app.txt", "T"}, {"app.bk0", "older"}},
                     "app.txt",
                     {{"app.log", "L"}, {"app.bk0", "T"}, {"app.bk1", "older"}}, true},
        RotationCase{"OnlyTheLastDotCounts", {{"my.app.log", "log"}, {"my.bk0", "other"}}, "my.app.log",
                     {{"my.app.bk0", "log"}, {"my.bk0", "other"}}, true},
        RotationCase{"NameWithoutADot", {{"trace", "log"}, {"trace.bk0", "older"}}, "trace",
                     {{"trace.bk0", "log"}, {"trace.bk1", "older"}}, true},
        RotationCase{"NothingThere", {}, "app.log", {}, true}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return std::string(info.param.title); });

// Were the last dot sought in the whole path, "v1.2\trace" would be cut at "v1" and the backup
// would land beside the folder as "v1.bk0".
TEST(RotationFolders, ADotInTheFolderIsNoExtension)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW(Widen(folder / "v1.2").c_str(), NULL));
    WriteFileBytes(folder / "v1.2\\trace", "log");

    RotateBackups((folder / "v1.2\\trace").c_str());

    EXPECT_EQ(ListFolder(folder / "v1.2"), std::vector<std::string>{"trace.bk0"});
    EXPECT_EQ(ReadFileBytes(folder / "v1.2\\trace.bk0"), "log");
}

// Held without delete sharing, a file can be neither deleted nor renamed.
HANDLE HoldWithoutDeleteSharing(const std::string& path)
{
    // Gives INVALID_HANDLE_VALUE when the file is missing. The caller closes the handle.
    return CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

TEST(RotationHeldOpen, ABackupThatCannotMoveKeepsEverythingBelowItInPlace)
{
    TempFolder folder;
    WriteFileBytes(folder / "app.log", "log");
    WriteFileBytes(folder / "app.bk0", "zero");
    WriteFileBytes(folder / "app.bk1", "one");
    WriteFileBytes(folder / "app.bk2", "two");
    HANDLE held = HoldWithoutDeleteSharing(folder / "app.bk1");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(RotateBackups((folder / "app.log").c_str())) << "the log is still there";
    CloseHandle(held);

    // bk2 moved up as always; bk1 could not, so bk0 and the log stayed rather than be lost.
    EXPECT_EQ(ReadFolder(folder),
              (Files{{"app.log", "log"}, {"app.bk0", "zero"}, {"app.bk1", "one"}, {"app.bk3", "two"}}));
}

TEST(RotationHeldOpen, AnOldestBackupThatCannotGoKeepsEverythingInPlace)
{
    Files all = AllSixteen();
    TempFolder folder;
    for (const auto& file : all)
        WriteFileBytes(folder / file.first, file.second);
    HANDLE held = HoldWithoutDeleteSharing(folder / "app.bkf");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    // With bkf stuck, bke has nowhere to go, and so on down to the log.
    EXPECT_FALSE(RotateBackups((folder / "app.log").c_str()));
    CloseHandle(held);

    EXPECT_EQ(ReadFolder(folder), all);
}

TEST(RotationLimits, BackupNamesThatDoNotFitAreNotCutToOtherNames)
{
    TempFolder folder;
    // A 259-byte log path with a two-byte extension: its backup names would have 261.
    std::string name(259 - folder.Path().size() - 2, 'x');
    name += ".l";
    std::string log = folder / name;
    // Proves the arithmetic above: with a folder path of 40 bytes the name is 217 x's and ".l",
    // 219 in all, making 259.
    ASSERT_EQ(log.size(), 259u);
    WriteFileBytes(log, "log");

    // No backup could be named, so none was made, and the log stays rather than be lost.
    EXPECT_FALSE(RotateBackups(log.c_str()));
    EXPECT_EQ(ReadFolder(folder), (Files{{name, "log"}}));
}

TEST(RotationLimits, BackupNamesOfExactlyTheLimitAreUsed)
{
    TempFolder folder;
    // ".log" and ".bk0" are both four bytes long, so the backup's path is 259 bytes too.
    std::string name(259 - folder.Path().size() - 4, 'x');
    std::string log = folder / (name + ".log");
    ASSERT_EQ(log.size(), 259u);
    WriteFileBytes(log, "log");

    EXPECT_TRUE(RotateBackups(log.c_str()));
    EXPECT_EQ(ReadFolder(folder), (Files{{name + ".bk0", "log"}}));
}

TEST(RotationLimits, NullAndOverlongPathsDoNothing)
{
    TempFolder folder;
    WriteFileBytes(folder / "app.log", "log");
    RotateBackups(nullptr);
    std::string overlong = folder / std::string(260 - folder.Path().size(), 'y');
    ASSERT_EQ(overlong.size(), 260u);
    // One byte past the longest path used above. No such file exists, so the check is that the
    // call returns and leaves app.log alone.
    RotateBackups(overlong.c_str());
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"app.log"});
}

} // namespace
