// Logs still registered when the host lets go of the library: every record reaches its
// file and the files are closed afterwards.
#include "support/FakeSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Share mode 0 makes the open fail while another handle to the file exists, so a success shows
// that the library has closed its own handle.
bool OpensWithoutSharing(const std::string& path)
{
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The records are numbered, so a lost, doubled or swapped one shows: for "sync" and 2 the result
// is "DEBUG: sync 0\r\nDEBUG: sync 1\r\n".
std::string Records(const char* tag, int count)
{
    std::string expected;
    for (int i = 0; i < count; ++i)
        expected += "DEBUG: " + std::string(tag) + " " + std::to_string(i) + "\r\n";
    return expected;
}

enum class LetGo { FreeLibrary, LastRelease };

class Teardown : public ::testing::TestWithParam<LetGo> {};

TEST_P(Teardown, FlushesAndClosesEveryRegisteredLog)
{
    // Locals are destroyed in reverse order, so the folder outlives the library that writes into
    // it.
    TempFolder folder;
    LoadedLibrary dll;
    ASSERT_NE(dll.Get(), nullptr);
    auto get = dll.Proc<PFN_GetLogManager>("GetLogManager");
    IZelLogManager* manager = nullptr;
    get(&manager);
    FakeSettings settings{{"LogPath", folder.Path()}, {"LevelAll", "Yes"}, {"LogWin32Debug", "No"}};
    ASSERT_EQ(manager->Configure(&settings), 0);
    IZelLog* sync = manager->GetLog("sync.log", 0);
    IZelLog* async = manager->GetLog("async.log", LOGOPEN_ASYNC);
    ASSERT_NE(sync, nullptr);
    ASSERT_NE(async, nullptr);
    const int kRecords = 500;
    for (int i = 0; i < kRecords; ++i) {
        ASSERT_EQ(sync->Log(LOGLEVEL_DEBUG, "sync %d", i), 0);
        ASSERT_EQ(async->Log(LOGLEVEL_DEBUG, "async %d", i), 0);
    }
    // Neither log has been released by now, so flushing and closing are left to the teardown
    // itself.
    if (GetParam() == LetGo::LastRelease) {
        // AddRef gives 2 although two logs are registered, so logs do not count as references to
        // the manager, and the last Release reaches 0 with both still registered.
        EXPECT_EQ(manager->AddRef(), 2);
        EXPECT_EQ(manager->Release(), 1);
        EXPECT_EQ(manager->Release(), 0);
    } else {
        // The manager keeps its reference on this path; unloading alone has to finish the logs.
        dll.Free();
    }
    EXPECT_EQ(ReadFileBytes(folder / "sync.log"), Records("sync", kRecords));
    EXPECT_EQ(ReadFileBytes(folder / "async.log"), Records("async", kRecords));
    EXPECT_TRUE(OpensWithoutSharing(folder / "sync.log"));
    EXPECT_TRUE(OpensWithoutSharing(folder / "async.log"));
}

INSTANTIATE_TEST_SUITE_P(Both, Teardown, ::testing::Values(LetGo::FreeLibrary, LetGo::LastRelease),
                         [](const ::testing::TestParamInfo<LetGo>& info) {
                             return info.param == LetGo::FreeLibrary ? "FreeLibrary" : "LastRelease";
                         });

} // namespace
