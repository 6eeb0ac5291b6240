/*
 * Checks escaping against a table of inputs, then the capture itself: one debuggee run is compared
 * by messages and exit code, and one command is expected not to start.
 */
#include "DebugMessageCapture.h"

#include "support/DebuggerRun.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    std::string message;
    std::string line;
};

TEST(DebugMessageCapture, EscapesEveryByteThatIsNotPrintableAscii)
{
    // The input \x41 is four plain characters; its backslash is doubled, so it cannot be read back
    // as an escape of byte 0x41.
    const EscapeCase cases[] = {
        {"", ""},
        {"plain text ~!", "plain text ~!"},
        {"\r\n", "\\r\\n"},
        {"a\tb", "a\\tb"},
        {"back\\slash\\", "back\\\\slash\\\\"},
        {"\\x41", "\\\\x41"},
        {std::string("\x01\x1F\x7F\x80\xFF", 5), "\\x01\\x1F\\x7F\\x80\\xFF"},
        {"\x1B[0m", "\\x1B[0m"},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(DebugMessageCapture::Escape(c.message), c.line);
}

TEST(DebugMessageCapture, HandsOverMessagesInOrderAndTheExitCode)
{
    DebuggerRun run = RunUnderDebugger("zellog_debuggee.exe", "escapes");
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 7UL);
    EXPECT_EQ(run.messages, std::vector<std::string>({"plain text", "",
                                                      "tab\there\r\nback\\slash \x01\x7F\x80\xFF end"}));
}

TEST(DebugMessageCapture, AProgramThatCannotStartIsReported)
{
    // A null handler is enough here, because process creation fails before there is any message to
    // hand over.
    DebugMessageCapture capture(nullptr);
    EXPECT_FALSE(capture.Run(L"zellog-no-such-program.exe"));
    EXPECT_NE(capture.StartError(), 0UL);
}

} // namespace
