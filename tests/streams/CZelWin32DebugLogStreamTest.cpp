/*
 * Checks the debug output stream twice over: its return codes directly in this process, and the
 * text it emits through a child process whose debug messages are captured. The captured list is
 * compared by position with one built from the shared write cases followed by one text record, so
 * both sides must keep that order.
 */
#include "streams/CZelWin32DebugLogStream.h"

#include "support/DebugWriteCases.h"
#include "support/DebuggerRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugStream, ReportsItsOutputAndIgnoresOpenCloseAndFlush)
{
    TempFolder folder;
    IZelLogStream* stream = new CZelWin32DebugLogStream();
    EXPECT_EQ(stream->GetOutputMask(), LOGOUTPUT_WIN32DEBUG);
    // The path names a folder that does not exist, so a stream that touched the disk would leave
    // "sub" behind.
    EXPECT_EQ(stream->Open((folder / "sub\\x.log").c_str(), LOGOPEN_APPEND | LOGOPEN_ASYNC), 0);
    EXPECT_EQ(stream->Open(nullptr, 0), 0);
    EXPECT_FALSE(FileExists(folder / "sub"));
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(stream->Close(), 0);
    stream->Release();
}

TEST(DebugStream, NullDataWithALengthIsRefused)
{
    IZelLogStream* stream = new CZelWin32DebugLogStream();
    EXPECT_EQ(stream->Write(nullptr, 4), ZELLOG_E_POINTER);
    EXPECT_EQ(stream->Write(nullptr, 0), 0);
    stream->Release();
}

// A debuggee makes the writes while this test serves as its debugger.
TEST(DebugStream, EachWriteIsItsExactBytesSplitOnlyAtZeroBytes)
{
    DebuggerRun run = RunUnderDebugger("zellog_debuggee.exe", "writes");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0UL) << "100 + n: write n failed; 0xC0000005: a read went past the length";

    // Each write's messages, named after its case.
    std::vector<std::pair<std::string, const char*>> expected;
    for (const DebugWriteCase& c : DebugWriteCases()) {
        // One write can yield several messages, each labelled with the same case name.
        for (const std::string& message : c.messages)
            expected.emplace_back(message, c.name);
    }
    // A text record: every piece its own message, the empty indentation included.
    for (const char* piece : {"", "DEBUG: ", "n=5", "\r\n"})
        expected.emplace_back(piece, "text record piece");

    // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(run.messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.messages[i].size(), expected[i].first.size()) << expected[i].second;
        EXPECT_TRUE(run.messages[i] == expected[i].first) << expected[i].second;
    }
}

} // namespace
