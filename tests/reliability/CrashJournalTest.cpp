// Hosts that die while their threads write into asynchronous logs with the crash journal
// on: terminated from outside, an access violation, a stack overflow, a heap-corruption
// fail-fast, each at a moment drawn at random (journal/CrashHost.cpp). A second process
// then opens the same logs plainly, with LOGOPEN_APPEND, or with LogMaxSizeKB set
// (journal/JournalHost.cpp): every record whose call had returned before the death is
// there exactly once, whole, in order, in the log or in the backup it became, and the
// journals are gone. A record whose call was under way may be there once, or not at all.
#include "journal/CrashCounts.h"
#include "support/HostProcess.h"
#include "support/HostRun.h"
#include "support/JournalFile.h"
#include "support/LogSeries.h"
#include "support/RecordLedger.h"
#include "support/StartedProgram.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"
#include "zellog.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

const int kLogs = 4;
const int kThreads = 4;
const int kRuns = 40;
// Runs at once: each is two Wine processes one after the other.
const int kWorkers = 4;
const DWORD kStartMs = 30000;
const DWORD kDeathMs = 30000;
const DWORD kAllRunsMs = 240000;
const UINT kTerminatedCode = 77;
const int kLongestDelayMs = 300;

struct Death {
    const char* name;
    long code;
};

void PrintTo(const Death& death, std::ostream* out)
{
    *out << death.name;
}

// How the second process opens the logs; the runs take them in turn.
struct Reopening {
    const char* name;
    unsigned long flags;
    const char* settings; // "set" commands, one a line
};

const Reopening kReopenings[] = {
    {"plain", 0, ""},
    {"append", LOGOPEN_APPEND | LOGOPEN_ASYNC, "set LogCrashJournal Yes\n"},
    // The first record after the opening rotates the log, with what was replayed in it.
    {"maxkb", LOGOPEN_APPEND | LOGOPEN_ASYNC, "set LogMaxSizeKB 1\n"},
};

// One run's choices, drawn before any run starts so that the seed tells them all.
struct RunPlan {
    int index;
    bool paced;
    // A few files a run: steady threads write megabytes in that time, paced ones a
    // hundred KiB or so, and the oldest of sixteen backups must not go.
    bool rotating;
    int delayMs;
    const Reopening* reopening;

    std::string Describe(const Death& death) const
    {
        return std::string("run ") + std::to_string(index) + " (" + death.name + " after " +
               std::to_string(delayMs) + " ms, " + (paced ? "paced" : "steady") + (rotating ? ", rotating" : "") +
               ", reopened " + reopening->name + ")";
    }
};

// What the run saw at the death, for the figures printed at the end.
struct RunResult {
    std::string problems;
    unsigned long long pendingBytes = 0;
    bool drainCutShort = false;
};

std::string LogStem(int log)
{
    return "crash" + std::to_string(log);
}

// The file among the log's series that has the anchor's identity, or "".
std::string AnchoredFile(const TempFolder& folder, int log, const JournalFile::Anchor& anchor)
{
    std::string stem = folder / LogStem(log);
    for (int g = -1; g < 16; ++g) {
        std::string path = g < 0 ? stem + ".log" : stem + ".bk" + "0123456789abcdef"[g];
        JournalFile::Anchor found = {};
        if (FileIdentity(path, &found) && found.volume == anchor.volume && found.indexHigh == anchor.indexHigh &&
            found.indexLow == anchor.indexLow)
            return path;
    }
    return std::string();
}

// Each log's journal after the death: laid out as it must be; how much it holds, and
// whether its writer had written bytes it had not yet taken out (a drain cut short).
void InspectJournals(const TempFolder& folder, RunResult* result)
{
    for (int i = 0; i < kLogs; ++i) {
        std::string path = folder / (LogStem(i) + ".log.zjournal");
        if (!FileExists(path)) {
            result->problems += "\n  " + LogStem(i) + ".log has no journal after the death";
            continue;
        }
        JournalFile journal(ReadFileBytes(path));
        std::string problem = journal.LayoutProblem();
        if (!problem.empty())
            result->problems += "\n  " + LogStem(i) + ".log.zjournal: " + problem;
        result->pendingBytes += journal.Write() - journal.Read();
        JournalFile::Anchor anchor = {};
        if (!journal.NewestAnchor(&anchor) || anchor.position > journal.Read())
            continue;
        std::string file = AnchoredFile(folder, i, anchor);
        if (!file.empty() && ReadFileBytes(file).size() > anchor.offset + (journal.Read() - anchor.position))
            result->drainCutShort = true;
    }
}

// "" when the host answers as expected, else the problem.
std::string Expect(HostProcess& host, const std::string& command, const std::string& answer)
{
    ::testing::AssertionResult answered = Answered(host, command, answer);
    return answered ? std::string() : std::string("\n  reopening: ") + answered.message();
}

// The second process: each log opened, one record written, given back.
std::string Reopen(const TempFolder& folder, const Reopening& reopening)
{
    HostProcess host("journal_host.exe", "zellog.dll " + FolderArgument(folder));
    std::string problems;
    const char* settings = reopening.settings;
    while (const char* end = strchr(settings, '\n')) {
        problems += Expect(host, std::string(settings, end), "ok");
        settings = end + 1;
    }
    problems += Expect(host, "configure", "0");
    for (int i = 0; i < kLogs; ++i) {
        problems += Expect(host, "open 0 " + LogStem(i) + ".log " + std::to_string(reopening.flags), "ok");
        problems += Expect(host, "logs 0 reopened 0 1 0 8", "0");
        problems += Expect(host, "releaselog 0", "0");
    }
    long code = host.Quit();
    if (code != 0)
        problems += "\n  reopening: " + DescribeEnd(code, HostProcess::kAnswerMs);
    return problems;
}

std::string CheckRecords(const TempFolder& folder, const CrashCounts& counts)
{
    std::string problems;
    for (int i = 0; i < kLogs; ++i) {
        RecordLedger ledger;
        for (int t = 0; t < kThreads; ++t)
            ledger.Expect(CrashTag(t), std::string(static_cast<size_t>(counts.counts[i][t]), '0') + "?");
        ledger.Expect("reopened", "0");
        ::testing::AssertionResult verified = ledger.Verify(LogSeries(folder.Path(), LogStem(i)));
        if (!verified)
            problems += std::string("\n  ") + verified.message();
        for (const char* left : {".log.zjournal", ".log.zjournal.bad"}) {
            if (FileExists(folder / (LogStem(i) + left)))
                problems += "\n  " + LogStem(i) + left + " is still there";
        }
    }
    return problems;
}

// Waits until the host's writers have all had a record back; false when it ended or
// the deadline passed first.
bool WaitForWriters(const TempFolder& folder, const StartedProgram& host, CrashCounts* counts)
{
    DWORD start = GetTickCount();
    for (;;) {
        // Looked at before the counts are read: a host that started its writers and died
        // at once, between two looks, is still found started.
        bool ended = host.HasEnded();
        std::string bytes = ReadFileBytes(folder / "counts.bin");
        if (bytes.size() >= sizeof(CrashCounts)) {
            memcpy(counts, bytes.data(), sizeof(CrashCounts));
            if (counts->started)
                return true;
        }
        if (ended || GetTickCount() - start >= kStartMs)
            return false;
        Sleep(2);
    }
}

std::string HostArguments(const TempFolder& folder, const Death& death, const RunPlan& plan)
{
    return "zellog.dll " + FolderArgument(folder) + " " + std::to_string(kLogs) + " " + std::to_string(kThreads) +
           (plan.paced ? " paced " : " steady ") + death.name + " " + std::to_string(plan.delayMs) +
           (!plan.rotating ? "" : plan.paced ? " maxkb=16" : " maxkb=2048");
}

RunResult RunOnce(const Death& death, const RunPlan& plan)
{
    RunResult result;
    TempFolder folder;
    StartedProgram host("journal_crash_host.exe", HostArguments(folder, death, plan));
    CrashCounts counts = {};
    if (!WaitForWriters(folder, host, &counts)) {
        long code = host.Wait(0);
        result.problems = "\n  the host's writers did not start: " + DescribeEnd(code, kStartMs);
        return result;
    }
    long code = -1;
    if (death.code == static_cast<long>(kTerminatedCode)) {
        Sleep(static_cast<DWORD>(plan.delayMs));
        code = host.Terminate(kTerminatedCode, kDeathMs);
    } else {
        code = host.Wait(kDeathMs);
    }
    if (code != death.code)
        result.problems += "\n  the host ended with " + DescribeEnd(code, kDeathMs);
    std::string last = ReadFileBytes(folder / "counts.bin");
    if (last.size() >= sizeof(CrashCounts))
        memcpy(&counts, last.data(), sizeof(CrashCounts));
    if (counts.failed)
        result.problems += "\n  a record's call failed with " + std::to_string(counts.failed);
    InspectJournals(folder, &result);
    result.problems += Reopen(folder, *plan.reopening);
    result.problems += CheckRecords(folder, counts);
    return result;
}

std::vector<RunPlan> DrawPlans(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<RunPlan> plans;
    for (int run = 0; run < kRuns; ++run) {
        RunPlan plan;
        plan.index = run;
        plan.paced = run % 2 == 1;
        plan.rotating = run % 4 >= 2;
        plan.delayMs = static_cast<int>(random() % (kLongestDelayMs + 1));
        plan.reopening = &kReopenings[run % 3];
        plans.push_back(plan);
    }
    return plans;
}

class HostDies : public ::testing::TestWithParam<Death> {};

TEST_P(HostDies, EveryReturnedRecordIsThereOnceAfterTheNextOpening)
{
    unsigned seed = GetTickCount() ^ static_cast<unsigned>(GetCurrentProcessId() << 16);
    std::vector<RunPlan> plans = DrawPlans(seed);
    std::vector<RunResult> results(plans.size());
    volatile LONG next = -1;
    DWORD start = GetTickCount();
    {
        ThreadGroup workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.Add([&] {
                for (LONG run; (run = InterlockedIncrement(&next)) < static_cast<LONG>(plans.size());)
                    results[run] = RunOnce(GetParam(), plans[run]);
            });
        workers.Start();
        workers.Join(kAllRunsMs);
    }
    int pending = 0, cutShort = 0;
    for (size_t run = 0; run < plans.size(); ++run) {
        EXPECT_TRUE(results[run].problems.empty()) << plans[run].Describe(GetParam()) << ":" << results[run].problems;
        pending += results[run].pendingBytes > 0;
        cutShort += results[run].drainCutShort;
    }
    printf("%s, seed %u: %d runs in %lu ms; the journals held records in %d, a drain was cut short in %d\n",
           GetParam().name, seed, kRuns, static_cast<unsigned long>(GetTickCount() - start), pending, cutShort);
    EXPECT_GT(pending, 0) << "no death found a record in the channel: these runs say nothing of the journal";
}

INSTANTIATE_TEST_SUITE_P(Deaths, HostDies,
                         ::testing::Values(Death{"terminate", static_cast<long>(kTerminatedCode)},
                                           Death{"access", static_cast<long>(0xC0000005UL)},
                                           Death{"stack", static_cast<long>(0xC00000FDUL)},
                                           Death{"heap", static_cast<long>(0xC0000409UL)}),
                         [](const ::testing::TestParamInfo<Death>& info) { return std::string(info.param.name); });

} // namespace
