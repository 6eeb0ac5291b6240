// The viewer as a user runs it: a console program whose output goes to a file.
#include "support/TestSupport.h"

#include "common/ScopedHandle.h"

#include <gtest/gtest.h>

namespace {

// Runs zeldbgview.exe as a separate process and checks its exit code and the exact bytes it
// prints. Each test gives RunViewer an argument string and gets back a ViewerRun, whose output
// mixes standard output and standard error because both go to one file. A run that could not start
// keeps finished false, so the tests assert finished before they look at the other fields.
struct ViewerRun {
    bool finished = false;
    DWORD exitCode = 0;
    std::string output;
};

ViewerRun RunViewer(const std::string& arguments)
{
    ViewerRun run;
    TempFolder folder;
    // The TRUE makes the file handle inheritable; without it the viewer could not write through
    // the handle named in its startup data.
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    {
        // The enclosing block closes this handle before the output is read back and before the
        // folder is removed.
        CFileHandle out(CreateFileW(Widen(folder / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        if (!out.IsValid())
            return run;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out.Get();
        startup.hStdError = out.Get();
        // CreateProcessW may write into its command line, so it needs this modifiable string.
        std::wstring line = L"\"" + Widen(ProgramFolder() + "zeldbgview.exe") + L"\" " + Widen(arguments);
        PROCESS_INFORMATION info;
        if (!CreateProcessW(NULL, &line[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info))
            return run;
        CKernelHandle process(info.hProcess);
        CKernelHandle thread(info.hThread);
        run.finished = WaitForSingleObject(process.Get(), 60000) == WAIT_OBJECT_0;
        if (!run.finished)
            TerminateProcess(process.Get(), 1);
        GetExitCodeProcess(process.Get(), &run.exitCode);
    }
    run.output = ReadFileBytes(folder / "out.txt");
    return run;
}

TEST(ZelDbgView, PrintsEachMessageOnALineAndReturnsTheExitCode)
{
    ViewerRun run = RunViewer("\"" + ProgramFolder() + "zellog_debuggee.exe\" escapes");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 7UL);
    // The viewer ends lines with a bare \n, which its text-mode stdout turns into CR LF. The blank
    // second line is an empty message.
    EXPECT_EQ(run.output, "plain text\r\n"
                          "\r\n"
                          "tab\\there\\r\\nback\\\\slash \\x01\\x7F\\x80\\xFF end\r\n");
}

TEST(ZelDbgView, WithRecordsJoinsEachThreadsPiecesUpToTheLineEnd)
{
    ViewerRun run = RunViewer("--records \"" + ProgramFolder() + "zellog_debuggee.exe\" records");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 9UL);
    // Text that no CR LF ended is handed over by Finish after the program ends, so it comes last.
    EXPECT_EQ(run.output, "\\tERROR: b\\x01\r\n"
                          "DEBUG: first\r\n"
                          "DEBUG: a.cpp: 3 n=5\r\n"
                          "BINARY: AB\r\n"
                          "C\r\n"
                          "two\r\n"
                          "lines\r\n"
                          "end without line end\r\n");
}

TEST(ZelDbgView, WithoutACommandShowsUsage)
{
    // With "--records" alone, taking the option off leaves an empty command, which ends in the
    // same usage exit as no arguments.
    for (const char* arguments : {"", "--records"}) {
        ViewerRun run = RunViewer(arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2UL);
        EXPECT_NE(run.output.find("usage: zeldbgview.exe [--records] command"), std::string::npos) << run.output;
    }
}

TEST(ZelDbgView, ACommandThatCannotStartFails)
{
    ViewerRun run = RunViewer("zellog-no-such-program.exe");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1UL);
    EXPECT_NE(run.output.find("cannot start zellog-no-such-program.exe"), std::string::npos) << run.output;
}

} // namespace
