// The process ends while the library still holds records: ExitProcess, exit() or a return
// from main, with nothing released. Windows ends every other thread first, wherever it is,
// the library's writer threads among them. Every record whose call returned must be in its
// file once, in order, with nothing cut; and the end itself must take no lock, allocate
// nothing and wait for nothing. Each host is a program of its own (exit/ExitHost.cpp) that
// loads zellog.dll, or zellog_seams.dll to stop the writer at a chosen step.
#include "common/Seams.h"
#include "exit/ExitRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const DWORD kChildDeadlineMs = 60000;

std::string Record(int thread, int n)
{
    char body[160];
    ExitRecordBody(thread, n, body, sizeof(body));
    return std::string("DEBUG: ") + body + "\r\n";
}

// A folder as one argument: quoted, without its final backslash, which would escape the
// closing quote.
std::string FolderArgument(const TempFolder& folder)
{
    std::string path = folder.Path();
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    return "\"" + path + "\"";
}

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
    EXPECT_NE(code, 99) << "the process's end waited for the held file";
    EXPECT_TRUE(code == 42 || code == 0) << "exit code " << code;
    std::string kept = ReadFileBytes(folder / "held.bk0") + ReadFileBytes(folder / "held.log");
    EXPECT_EQ(kept.find("at the process's end"), std::string::npos);
    EXPECT_EQ(kept.compare(0, Record(0, 0).size(), Record(0, 0)), 0);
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
        expected += Record(0, n);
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

// Checks one log written by the busy host: whole records only; each thread's records in
// it are its numbers n with n % logs == index, from the first on, none missing, none twice,
// in order, and at least up to what the thread had back before the end.
void CheckBusyLog(const std::string& bytes, int index, int logs, const std::vector<long>& returned)
{
    std::map<int, int> next;
    for (int t = 0; t < static_cast<int>(returned.size()); ++t)
        next[t] = index;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "log" << index << ": a record cut at byte " << at;
        std::string line = bytes.substr(at, end + 2 - at);
        int thread = -1, n = -1;
        ASSERT_EQ(sscanf(line.c_str(), "DEBUG: t%d n%d", &thread, &n), 2) << "log" << index << ": " << line;
        ASSERT_TRUE(next.count(thread)) << line;
        ASSERT_EQ(n, next[thread]) << "log" << index << " thread " << thread << ": a record missing or repeated";
        ASSERT_EQ(line, Record(thread, n));
        next[thread] += logs;
        at = end + 2;
    }
    // Every n below what thread t had back, with n % logs == index, must have been seen.
    for (int t = 0; t < static_cast<int>(returned.size()); ++t) {
        if (returned[t] <= index)
            continue;
        long last = index + logs * ((returned[t] - 1 - index) / logs);
        EXPECT_GT(next[t], last) << "log" << index << " thread " << t << ": a returned record is missing";
    }
}

// The numbers each thread had back, from counts.txt.
std::vector<long> ReadCounts(const std::string& path)
{
    std::vector<long> counts;
    std::istringstream lines(ReadFileBytes(path));
    long value = 0;
    while (lines >> value)
        counts.push_back(value);
    return counts;
}

// A log's bytes across its files, oldest first: its backups from bkf down, then the log;
// each file holds whole records only.
std::string LogBytes(const TempFolder& folder, int index)
{
    std::string stem = folder / ("log" + std::to_string(index));
    std::string bytes;
    for (int g = 15; g >= 0; --g) {
        std::string backup = stem + ".bk" + "0123456789abcdef"[g];
        if (!FileExists(backup))
            continue;
        std::string part = ReadFileBytes(backup);
        EXPECT_TRUE(part.empty() || part.compare(part.size() - 2, 2, "\r\n") == 0) << backup << " ends in a record";
        bytes += part;
    }
    return bytes + ReadFileBytes(stem + ".log");
}

void CheckBusyFolder(const TempFolder& folder, int logs, int threads)
{
    std::vector<long> returned = ReadCounts(folder / "counts.txt");
    ASSERT_EQ(returned.size(), static_cast<size_t>(threads));
    for (int i = 0; i < logs; ++i)
        CheckBusyLog(LogBytes(folder, i), i, logs, returned);
}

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

struct EndingCase {
    const char* ending;
    long code;
    const char* extra; // further arguments of the host
};

class BusyLogsAtTheEnd : public ::testing::TestWithParam<EndingCase> {};

// Each run is watched by exit_probe.dll, which also tells whether the library's part of
// the end began at all. Wine itself, ending threads that are busy in its file calls, now
// and then hangs or aborts the process before any DLL is told of the end (a plain program
// of such threads does it too); such a run says nothing of the library and is run again,
// a bounded number of times. A run that fails after the library's part began fails the test.
TEST_P(BusyLogsAtTheEnd, KeepEveryReturnedRecordOnceAndTheEndTouchesNothingShared)
{
    const int kLogs = 24, kThreads = 6, kRuns = 8;
    int endedByWine = 0;
    for (int run = 0; run < kRuns && !HasFailure();) {
        TempFolder folder;
        std::string arguments = "zellog.dll " + FolderArgument(folder) + " busy " + std::to_string(kLogs) + " " +
                                std::to_string(kThreads) + " " + std::to_string(100 + 37 * run) + " " +
                                GetParam().ending + " probe " + GetParam().extra;
        long code = RunProgram("exit_host.exe", arguments, kChildDeadlineMs);
        std::string report = ReadFileBytes(folder / "probe.txt");
        if (code != GetParam().code && report.find("started\n") == std::string::npos) {
            ASSERT_LT(++endedByWine, kRuns) << "the process keeps ending before the library's part of it";
            std::cout << "run " << run << ": the process ended with " << code
                      << " before the library was told; run again\n";
            continue;
        }
        ASSERT_EQ(code, GetParam().code) << "run " << run;
        CheckBusyFolder(folder, kLogs, kThreads);
        CheckExitCalls(report);
        if (run == 0)
            std::cout << "what the library called at exit:\n" << report;
        ++run;
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, BusyLogsAtTheEnd,
                         ::testing::Values(EndingCase{"exitprocess", 42, ""}, EndingCase{"exit", 43, ""},
                                           EndingCase{"return", 44, ""},
                                           // Rotating every few KiB while the process ends.
                                           EndingCase{"exitprocess", 42, "maxkb=16"}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                             return std::string(info.param.ending) + (*info.param.extra ? "WhileRotating" : "");
                         });

} // namespace
