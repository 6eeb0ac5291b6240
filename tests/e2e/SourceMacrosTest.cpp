// The header's record macros in a host built by MinGW g++, whose __FILE__ is the whole
// path with forward slashes: the records name the file alone, and the line they are at.
#include "support/HostSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SourceFileName, KeepsThePartAfterTheLastSlashOfEitherKind)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\src\\pump\\connect.cpp", "connect.cpp"},
        {"/home/build/src/pump/connect.cpp", "connect.cpp"},
        {"src/pump\\connect.cpp", "connect.cpp"},
        {"src\\pump/connect.cpp", "connect.cpp"},
        {"connect.cpp", "connect.cpp"},
        {"src/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ZelSourceFileName(c.path), c.name) << c.path;
    EXPECT_STREQ(ZELLOG_SOURCE_FILE, "SourceMacrosTest.cpp");
    EXPECT_STREQ(ZelSourceFileName(__FILE__), "SourceMacrosTest.cpp");
}

TEST(SourceMacros, RecordsNameTheFileAloneAndTheLine)
{
    TempFolder folder;
    HostSession host(folder.Path(), {{"LogWin32Debug", "No"}});
    ASSERT_TRUE(host.IsReady());
    IZelLog* log = host->GetLog("macros.log", 0);
    ASSERT_NE(log, nullptr);
    const long at = __LINE__ + 1;
    EXPECT_EQ(ZELLOG_LOG_AT(log, LOGLEVEL_DEBUG, "opened %s", "COM3"), 0);
    EXPECT_EQ(ZELLOG_LOG_TIMED_AT(log, LOGLEVEL_ERROR, "no answer"), 0);
    ASSERT_EQ(host->ReleaseLog(log), 0);

    const std::string text = ReadFileBytes(folder / "macros.log");
    const std::string first = "DEBUG: SourceMacrosTest.cpp: " + std::to_string(at) + " opened COM3\r\n";
    ASSERT_EQ(text.compare(0, first.size(), first), 0) << text;
    // The timed record: the prefix, the 24 characters of the timestamp, the short name.
    const std::string second = text.substr(first.size());
    EXPECT_EQ(second.substr(0, 7), "ERROR: ") << text;
    EXPECT_EQ(second.substr(7 + 24), "SourceMacrosTest.cpp: " + std::to_string(at + 1) + " no answer\r\n") << text;
}

} // namespace
