// The process exit: Windows ends the writer thread wherever it is before the library's
// detach releases the stream. Every record accepted before ExitProcess must be in the
// file, once and in order. The loss this guards against came now and then, so each
// case runs many times.
#include "streams/exit/ExitRecords.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const DWORD kChildDeadlineMs = 60000;

struct ExitCase {
    const char* title;
    const char* mode;
    int records;
    int runs;
};

// Runs the helper and returns its exit code, or -1 when it did not start or end in time.
long RunHelper(const std::string& log, int records, const char* mode)
{
    std::wstring command = L"\"" + Widen(ProgramFolder()) + L"zellog_exit_host.exe\" \"" + Widen(log) + L"\" " +
                           std::to_wstring(records) + L" " + Widen(mode);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::wstring folder = Widen(ProgramFolder());
    if (!CreateProcessW(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    long code = -1;
    if (WaitForSingleObject(process.hProcess, kChildDeadlineMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process.hProcess, &exitCode))
            code = static_cast<long>(exitCode);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
    return code;
}

void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.title;
}

// Where two byte strings first differ, for a message that shows the gap or the repeat.
size_t FirstDifference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

class ProcessEnd : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessEnd, EveryAcceptedRecordIsInTheFile)
{
    const ExitCase& c = GetParam();
    std::string expected;
    for (int i = 0; i < c.records; ++i)
        expected += ExitRecord(i);

    for (int run = 0; run < c.runs; ++run) {
        TempFolder folder;
        std::string log = folder / "exit.log";
        ASSERT_EQ(RunHelper(log, c.records, c.mode), 0) << "run " << run;
        std::string written = ReadFileBytes(log);
        size_t at = FirstDifference(written, expected);
        ASSERT_TRUE(written == expected) << "run " << run << ": " << written.size() << " bytes of "
                                         << expected.size() << ", first difference at " << at << ": \""
                                         << written.substr(at, 40) << "\" instead of \"" << expected.substr(at, 40)
                                         << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessEnd,
    ::testing::Values(
        // Many pipe-fulls: the last Writes wait for room, so the exit meets a drain.
        ExitCase{"ExitProcessDuringHeavyWriting", "exit", 3000, 20},
        // A few records: the exit meets the writer thread waiting or draining them.
        ExitCase{"ExitProcessAfterAFewRecords", "exit", 40, 20},
        // Unloading with the writer thread alive: its final drain, no deadlock.
        ExitCase{"UnloadWithTheWriterRunning", "unload", 1500, 5}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.title); });

} // namespace
