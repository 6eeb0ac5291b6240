/*
 * Checks CreateFolderPath on real folders: missing levels are made from the top down, existing
 * ones are accepted, and paths that cannot be made return a failure.
 */
#include "streams/FolderCreation.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

bool IsFolder(const std::string& pathUtf8)
{
    DWORD attributes = GetFileAttributesW(Widen(pathUtf8).c_str());
    // The first test is needed because INVALID_FILE_ATTRIBUTES has all bits set, so the directory
    // bit alone would report a missing path as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateFolderPath, MakesThreeMissingLevels)
{
    TempFolder folder;
    EXPECT_EQ(CreateFolderPath((folder / "a\\b\\c").c_str()), 0);
    EXPECT_TRUE(IsFolder(folder / "a\\b\\c"));
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"a"});
    EXPECT_EQ(ListFolder(folder / "a"), std::vector<std::string>{"b"});
}

TEST(CreateFolderPath, WithAFinalBackslash)
{
    TempFolder folder;
    EXPECT_EQ(CreateFolderPath((folder / "a\\b\\").c_str()), 0);
    EXPECT_TRUE(IsFolder(folder / "a\\b"));
}

TEST(CreateFolderPath, ExistingFolderWithAndWithoutBackslashCreatesNothing)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW(Widen(folder / "here").c_str(), NULL));
    EXPECT_EQ(CreateFolderPath((folder / "here").c_str()), 0);
    EXPECT_EQ(CreateFolderPath((folder / "here\\").c_str()), 0);
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"here"});
    EXPECT_EQ(ListFolder(folder / "here"), std::vector<std::string>{});
}

TEST(CreateFolderPath, EmptyIsDoneAndNullIsRefused)
{
    EXPECT_EQ(CreateFolderPath(""), 0);
    EXPECT_EQ(CreateFolderPath(nullptr), ZELLOG_E_POINTER);
}

TEST(CreateFolderPath, ABareNameIsMadeWhereItStands)
{
    TempFolder folder;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(Widen(folder.Path()).c_str()));
    ZelStatus status = CreateFolderPath("bare");
    // The current directory belongs to the whole process, so it is put back before any check.
    // Windows also refuses to remove a folder that is a process's current directory.
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(IsFolder(folder / "bare"));
}

TEST(CreateFolderPath, AMissingDriveFailsWithoutEndlessCalls)
{
    // Q: is not mapped in the test prefix; each of these has no existing top.
    ASSERT_EQ(GetFileAttributesW(L"Q:\\"), INVALID_FILE_ATTRIBUTES);
    // Going up from Q:\a\b never meets a folder that exists, so the search for a parent has to end
    // at the drive itself.
    EXPECT_EQ(CreateFolderPath("Q:"), ZELLOG_E_FAIL);
    EXPECT_EQ(CreateFolderPath("Q:\\"), ZELLOG_E_FAIL);
    EXPECT_EQ(CreateFolderPath("Q:\\a\\b"), ZELLOG_E_FAIL);
}

TEST(CreateFolderPath, AParentThatIsAFileFails)
{
    TempFolder folder;
    WriteFileBytes(folder / "file", "x");
    EXPECT_EQ(CreateFolderPath((folder / "file\\sub").c_str()), ZELLOG_E_FAIL);
}

TEST(CreateFolderPath, AnOverlongPathFailsAndMakesNothing)
{
    TempFolder folder;
    // The 4 is the length of "sub\", which brings the total to 260. The folder staying empty shows
    // that not even the short first level, sub, was made before the failure.
    std::string overlong = folder / ("sub\\" + std::string(260 - folder.Path().size() - 4, 'z'));
    ASSERT_EQ(overlong.size(), 260u);
    EXPECT_EQ(CreateFolderPath(overlong.c_str()), ZELLOG_E_FAIL);
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{});
}

} // namespace
