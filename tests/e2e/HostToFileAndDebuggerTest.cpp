// Records written by a host through zellog.dll reach the log file and the debugger,
// exactly.
#include "support/DebuggerRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

const char* const kTimestamp = "TIMESTAMP";

// The pieces the host's records are made of, one debugger message each.
const std::vector<std::string> kPieces = {
    "", "DEBUG: ", "plain 1 one", "\r\n",
    "\t", "ERROR: ", "dev.cpp: 42 ", "with source", "\r\n",
    "", "TIMING: ", kTimestamp, "timed 7", "\r\n",
    "", "ENTRY_EXIT: ", kTimestamp, "C:\\src\\dev.cpp: -3 ", "whole name", "\r\n",
    "", "", "", "\r\n",
    "", "UNKNOWN: ", "unknown", "\r\n",
};

bool IsTimestamp(const std::string& text)
{
    static const std::regex shape("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} ");
    return std::regex_match(text, shape);
}

TEST(HostToFileAndDebugger, EveryPieceArrivesExactly)
{
    TempFolder folder;
    // The folder ends in a backslash; doubled, it does not escape the closing quote.
    DebuggerRun run = RunUnderDebugger("zellog_e2e_host.exe", "\"" + folder.Path() + "\\\"");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u) << "calls with an unexpected status";

    ASSERT_EQ(run.messages.size(), kPieces.size());
    std::string file = ReadFileBytes(folder / "e2e.log");
    size_t at = 0;
    for (size_t i = 0; i < kPieces.size(); ++i) {
        const std::string& message = run.messages[i];
        if (kPieces[i] == kTimestamp)
            EXPECT_TRUE(IsTimestamp(message)) << i << ": " << message;
        else
            EXPECT_EQ(message, kPieces[i]) << "message " << i;
        // The file holds the same pieces, in the same order, and nothing else.
        EXPECT_EQ(file.compare(at, message.size(), message), 0) << "file at piece " << i;
        at += message.size();
    }
    EXPECT_EQ(at, file.size());
}

} // namespace
