// The process ends while the library still holds records: ExitProcess, exit() or a return
// from main, with nothing released. Windows ends every other thread first, wherever it is,
// the library's writer threads among them. Every record whose call returned must be in its
// file once, in order, with nothing cut; and the end itself must take no lock, allocate
// nothing and wait for nothing. Each host is a program of its own (exit/ExitHost.cpp) that
// loads zellog.dll, or zellog_seams.dll to stop the writer at a chosen step.
#include "common/Seams.h"
#include "exit/ExitRecord.h"
#include "support/BusyExitRun.h"
#include "support/BusyRunTally.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

void PrintTo(const BusyEnding& ending, std::ostream* out)
{
    *out << ending.title;
}

namespace {

const DWORD kChildDeadlineMs = 60000;

// Host code writes a record while the process ends (a DLL's detach) into a synchronous
// log whose file another thread held when Windows ended it: the process ends rather than
// wait for ever, and the file keeps every record that went in whole.
TEST(ExitWithTheFileHeld, ARecordWrittenAtTheEndDoesNotHang)
{
    TempFolder folder;
    long code = RunProgram("exit_host.exe",
                           "zellog_seams.dll " + FolderArgument(folder) + " heldatexit " +
                               std::to_string(Seams::kClosingBeforeClose),
                           kChildDeadlineMs);
    EXPECT_NE(code, -1) << "the process's end waited for the held file";
    // The record fails at once; the host's own exit code stands.
    EXPECT_EQ(code, 42) << DescribeEnd(code, kChildDeadlineMs);
    std::string kept = ReadFileBytes(folder / "held.bk0") + ReadFileBytes(folder / "held.log");
    EXPECT_EQ(kept.find("at the process's end"), std::string::npos);
    EXPECT_EQ(kept.compare(0, ExitRecordText(0, 0).size(), ExitRecordText(0, 0)), 0);
}

struct HoldCase {
    const char* title;
    Seams::Point point;
};

void PrintTo(const HoldCase& c, std::ostream* out)
{
    *out << c.title;
}

class WriterEndedAt : public ::testing::TestWithParam<HoldCase> {};

// Records written before the stop are being copied when the writer is stopped; those after
// it wait in the channel. The process then ends.
TEST_P(WriterEndedAt, EveryRecordIsInTheFileOnce)
{
    const int kBefore = 60, kAfter = 300;
    TempFolder folder;
    std::string arguments = "zellog_seams.dll " + FolderArgument(folder) + " hold " +
                            std::to_string(GetParam().point) + " " + std::to_string(kBefore) + " " +
                            std::to_string(kAfter);
    ASSERT_EQ(RunProgram("exit_host.exe", arguments, kChildDeadlineMs), 42);
    std::string expected;
    for (int n = 0; n < kBefore + kAfter; ++n)
        expected += ExitRecordText(0, n);
    EXPECT_TRUE(ReadFileBytes(folder / "exit.log") == expected)
        << ReadFileBytes(folder / "exit.log").size() << " bytes of " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriterEndedAt,
    ::testing::Values(HoldCase{"AfterOpeningTheFile", Seams::kAfterFileOpen},
                      HoldCase{"BeforeItsFileWrite", Seams::kBeforeFileWrite},
                      HoldCase{"BetweenItsFileWriteAndTakingTheBytes", Seams::kAfterFileWrite},
                      HoldCase{"AfterTakingTheBytes", Seams::kAfterConsume},
                      HoldCase{"WithTheFileStillOpen", Seams::kBeforeFileClose},
                      HoldCase{"InsideTheCloseBeforeClosing", Seams::kClosingBeforeClose},
                      HoldCase{"InsideTheCloseAfterClosing", Seams::kClosingAfterClose},
                      HoldCase{"AfterTheClose", Seams::kAfterFileClose}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.title); });

// What the library called on the thread that ended the process, from the probe's report:
// whatever it is, no lock that may wait, no heap, no wait, no close.
void CheckExitCalls(const std::string& report)
{
    const char* forbidden[] = {"EnterCriticalSection", "AcquireSRWLock", "SleepConditionVariable", "WaitFor",
                               "SignalObjectAndWait", "Sleep", "Heap", "malloc", "calloc", "realloc", "free",
                               "LocalAlloc", "LocalFree", "GlobalAlloc", "GlobalFree", "CoTaskMem", "CloseHandle",
                               "DeleteCriticalSection", "RtlDosPathNameToNtPathName", "RtlFreeUnicodeString",
                               "!CreateFile", "TlsFree", "ExitThread", "TerminateThread"};
    ASSERT_NE(report.find("end\n"), std::string::npos) << "the probe wrote no report:\n" << report;
    std::istringstream lines(report.substr(report.find("started\n") + 8));
    std::string name;
    long count = 0;
    while (lines >> name && name != "end" && lines >> count) {
        for (const char* word : forbidden)
            EXPECT_EQ(name.find(word), std::string::npos) << name << " called " << count << " times at exit";
    }
}

class BusyLogsAtTheEnd : public ::testing::TestWithParam<BusyEnding> {};

// Each run is watched by exit_probe.dll, and followed in the same loop by a run of the
// control without zellog (exit/ExitControl.cpp), as busy and ended the same way, which
// opens and writes one file while the process ends, as the library's final drain does.
// Wine 8.0 now and then aborts a process at such a write: a thread ended between the
// server's sending of a file descriptor and its receipt leaves the descriptor in the
// socket the process's threads share, and the next thread to fetch one (the first use of
// a handle) takes it and fails Wine's own check. A run of the library's that crashed or
// hung counts: the loop then goes on, both sides alike, and passes only if the control
// has crashed (or hung) at least as often by its end. Records wrong are never excused.
TEST_P(BusyLogsAtTheEnd, KeepEveryReturnedRecordOnceAndTheEndTouchesNothingShared)
{
    const int kRuns = 8;
    // How long the loop may go on for the control to show a fault of Wine's rate, and how
    // far behind it the library may fall meanwhile. The control crashes in 1 to 6 runs of
    // a hundred, by ending (scripts/soak-exit.sh): after one crash of the library's, 64
    // runs now and then passed without one of the control's, which 128 make rarer.
    const int kMostRuns = 128, kMostBehind = 3;
    // A run takes a second or two; one that takes this long has hung.
    const DWORD kRunDeadlineMs = 20000;
    BusyRunTally host, control;
    int checked = 0;
    for (int run = 0; run < kMostRuns && !HasFailure(); ++run) {
        int crashesBehind = host.Count(BusyRun::kCrashed) - control.Count(BusyRun::kCrashed);
        int hangsBehind = host.Count(BusyRun::kHung) - control.Count(BusyRun::kHung);
        if ((checked >= kRuns && crashesBehind <= 0 && hangsBehind <= 0) || crashesBehind > kMostBehind ||
            hangsBehind > kMostBehind)
            break;
        int milliseconds = 100 + 37 * (run % 8);
        TempFolder folder;
        BusyRun result = RunBusyHost(folder, "zellog.dll", GetParam(), milliseconds, "probe", kRunDeadlineMs);
        host.Add(result);
        TempFolder controlFolder;
        control.Add(RunBusyControl(controlFolder, GetParam(), milliseconds, true, kRunDeadlineMs));
        ASSERT_NE(result.outcome, BusyRun::kNotStarted);
        ASSERT_NE(result.outcome, BusyRun::kRecordsWrong) << "run " << run << ": " << result.fault;
        std::string report = ReadFileBytes(folder / "probe.txt");
        if (result.outcome != BusyRun::kClean) {
            std::cout << "run " << run << ": " << OutcomeName(result.outcome) << " with code "
                      << ExitCodeText(result.code)
                      << (report.find("started\n") == std::string::npos ? " before" : " after")
                      << " the library's part of the end began\n";
            continue;
        }
        CheckExitCalls(report);
        if (checked == 0)
            std::cout << "what the library called at exit:\n" << report;
        ++checked;
    }
    std::string figures = "zellog: " + host.Describe() + "\ncontrol: " + control.Describe();
    std::cout << figures << "\n";
    EXPECT_LE(host.Count(BusyRun::kCrashed), control.Count(BusyRun::kCrashed)) << figures;
    EXPECT_LE(host.Count(BusyRun::kHung), control.Count(BusyRun::kHung)) << figures;
    EXPECT_GE(checked, kRuns) << figures;
}

INSTANTIATE_TEST_SUITE_P(Endings, BusyLogsAtTheEnd, ::testing::ValuesIn(kBusyEndings),
                         [](const ::testing::TestParamInfo<BusyEnding>& info) {
                             return std::string(info.param.title);
                         });

} // namespace
