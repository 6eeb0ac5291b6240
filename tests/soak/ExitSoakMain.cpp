// The long loop of the busy exit: the busy host on a zellog DLL (reliability/exit/
// ExitHost.cpp) ended each of its four ways, each run followed by the same ending of the
// control without zellog (reliability/exit/ExitControl.cpp), plainly and with one write
// while the process ends. scripts/soak-exit.sh runs a few of these loops at once and then
// the summary.
//
//   exit_soak.exe run <runs> <tally file> [dll=<name>] [load=<threads>] [stderr=<file>]
//       <runs> runs of the host, the endings in turn, each followed by the two controls;
//       every run's end is appended to the tally file as it comes. load: threads that
//       spin meanwhile. stderr: the file this program's error output goes to, which the
//       programs it runs share; a run that put Wine's fd assertion there is marked so.
//   exit_soak.exe summary <tally file>...
//       The table of all the runs in the files, and the verdict: exit code 1 when a run of
//       the host lost, repeated or cut a record, or when the host crashed (Wine's fd
//       assertion, or otherwise) or hung in more runs than a control did the same way.
#include "support/BusyExitRun.h"
#include "support/BusyRunTally.h"
#include "support/TestSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const DWORD kRunDeadlineMs = 30000;
const char* const kSides[] = {"zellog", "control", "control+exitwrite"};
const int kSideCount = 3;
std::atomic<bool> g_loadOn(true);

DWORD WINAPI Spin(LPVOID)
{
    volatile unsigned long sink = 0;
    while (g_loadOn.load(std::memory_order_relaxed))
        sink = sink * 31 + 7;
    return 0;
}

// What the programs run wrote to the shared error output since the last look.
class ErrorOutput {
public:
    explicit ErrorOutput(const std::string& path) : m_path(path) { Fresh(); }
    std::string Fresh()
    {
        if (m_path.empty())
            return "";
        std::string bytes = ReadFileBytes(m_path);
        std::string fresh = bytes.size() > m_seen ? bytes.substr(m_seen) : "";
        m_seen = bytes.size();
        return fresh;
    }

private:
    std::string m_path;
    size_t m_seen = 0;
};

BusyRun RunSide(int side, const std::string& dll, const BusyEnding& ending, int milliseconds, ErrorOutput& errors)
{
    TempFolder folder;
    BusyRun run = side == 0 ? RunBusyHost(folder, dll, ending, milliseconds, "", kRunDeadlineMs)
                            : RunBusyControl(folder, ending, milliseconds, side == 2, kRunDeadlineMs);
    run.wineFdAssertion = errors.Fresh().find("server_get_unix_fd: Assertion") != std::string::npos;
    return run;
}

// One line a run: side, ending, outcome, exit code, whether Wine's assertion showed, fault.
std::string TallyLine(int side, const BusyEnding& ending, const BusyRun& run)
{
    std::string fault = run.fault;
    std::replace(fault.begin(), fault.end(), '\n', ' ');
    std::replace(fault.begin(), fault.end(), '\r', ' ');
    return std::string(kSides[side]) + "\t" + ending.title + "\t" + std::to_string(run.outcome) + "\t" +
           ExitCodeText(run.code) + "\t" +
           (run.wineFdAssertion ? "1" : "0") + "\t" + fault + "\n";
}

int Run(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    int runs = atoi(argv[2]);
    std::string tally = argv[3];
    std::string dll = "zellog.dll", errorPath;
    int load = 0;
    for (int i = 4; i < argc; ++i) {
        if (strncmp(argv[i], "dll=", 4) == 0)
            dll = argv[i] + 4;
        else if (strncmp(argv[i], "load=", 5) == 0)
            load = atoi(argv[i] + 5);
        else if (strncmp(argv[i], "stderr=", 7) == 0)
            errorPath = argv[i] + 7;
        else
            return 2;
    }
    if (!FileExists(ProgramFolder() + dll)) {
        printf("no %s beside exit_soak.exe\n", dll.c_str());
        return 2;
    }
    std::vector<HANDLE> spinners;
    for (int i = 0; i < load; ++i)
        spinners.push_back(CreateThread(NULL, 0, Spin, NULL, 0, NULL));
    ErrorOutput errors(errorPath);
    for (int i = 0; i < runs; ++i) {
        const BusyEnding& ending = kBusyEndings[i % 4];
        int milliseconds = 100 + 37 * ((i / 4) % 8);
        for (int side = 0; side < kSideCount; ++side) {
            BusyRun run = RunSide(side, dll, ending, milliseconds, errors);
            std::ofstream(tally, std::ios::app | std::ios::binary) << TallyLine(side, ending, run);
            if (run.outcome != BusyRun::kClean)
                printf("run %d, %s %s: %s, code %s%s%s%s\n", i, kSides[side], ending.title,
                       OutcomeName(run.outcome), ExitCodeText(run.code).c_str(),
                       run.wineFdAssertion ? ", Wine's fd assertion" : "", run.fault.empty() ? "" : ": ",
                       run.fault.c_str());
        }
        if ((i + 1) % 40 == 0)
            printf("%d of %d runs\n", i + 1, runs);
        fflush(stdout);
    }
    g_loadOn.store(false);
    for (HANDLE spinner : spinners) {
        WaitForSingleObject(spinner, 10000);
        CloseHandle(spinner);
    }
    return 0;
}

struct Totals {
    std::map<std::string, BusyRunTally> byEnding;
    BusyRunTally all;
};

void PrintRow(const std::string& side, const std::string& ending, const BusyRunTally& t)
{
    printf("%-18s %-25s %5d %6d %8d %8d %5d %8d   %s\n", side.c_str(), ending.c_str(), t.Runs(),
           t.Count(BusyRun::kClean), t.WineFdAssertions(), t.OtherCrashes(), t.Count(BusyRun::kHung),
           t.Count(BusyRun::kRecordsWrong), t.Codes().c_str());
}

// The host's count of one kind against the higher of the controls'.
bool Within(const char* kind, int host, int control1, int control2)
{
    int control = std::max(control1, control2);
    bool within = host <= control;
    printf("  %-40s zellog %d, controls %d and %d: %s\n", kind, host, control1, control2,
           within ? "within the controls" : "MORE THAN THE CONTROLS");
    return within;
}

int Summary(int argc, char** argv)
{
    Totals sides[kSideCount];
    for (int f = 2; f < argc; ++f) {
        std::istringstream lines(ReadFileBytes(argv[f]));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string side, ending, outcome, code, assertion;
            if (!std::getline(fields, side, '\t') || !std::getline(fields, ending, '\t') ||
                !std::getline(fields, outcome, '\t') || !std::getline(fields, code, '\t') ||
                !std::getline(fields, assertion, '\t'))
                continue;
            int s = 0;
            while (s < kSideCount && side != kSides[s])
                ++s;
            if (s == kSideCount)
                continue;
            // The code as written, in hex: 0xC0000029 is past a long's top.
            long value = static_cast<long>(strtoul(code.c_str(), NULL, 16));
            BusyRun run = {static_cast<BusyRun::Outcome>(atoi(outcome.c_str())), value, "", assertion == "1"};
            sides[s].byEnding[ending].Add(run);
            sides[s].all.Add(run);
        }
    }
    printf("%-18s %-25s %5s %6s %8s %8s %5s %8s   %s\n", "side", "ending", "runs", "clean", "wine-fd", "crashed",
           "hung", "records", "crash codes");
    for (int s = 0; s < kSideCount; ++s) {
        for (const BusyEnding& ending : kBusyEndings) {
            auto found = sides[s].byEnding.find(ending.title);
            if (found != sides[s].byEnding.end())
                PrintRow(kSides[s], ending.title, found->second);
        }
        PrintRow(kSides[s], "all", sides[s].all);
    }
    printf("(wine-fd: crashed with Wine's assertion in server_get_unix_fd; crashed: any other crash; "
           "records: a returned record missing, repeated or cut)\n");
    const BusyRunTally& host = sides[0].all;
    const BusyRunTally& plain = sides[1].all;
    const BusyRunTally& writing = sides[2].all;
    bool ok = host.Runs() > 0;
    ok &= Within("crashed with Wine's fd assertion", host.WineFdAssertions(), plain.WineFdAssertions(),
                 writing.WineFdAssertions());
    ok &= Within("crashed otherwise", host.OtherCrashes(), plain.OtherCrashes(), writing.OtherCrashes());
    ok &= Within("hung", host.Count(BusyRun::kHung), plain.Count(BusyRun::kHung), writing.Count(BusyRun::kHung));
    ok &= Within("did not start", host.Count(BusyRun::kNotStarted), plain.Count(BusyRun::kNotStarted),
                 writing.Count(BusyRun::kNotStarted));
    int wrong = host.Count(BusyRun::kRecordsWrong);
    printf("  %-40s zellog %d: %s\n", "records wrong", wrong, wrong == 0 ? "none" : "RECORDS LOST OR REPEATED");
    ok &= wrong == 0;
    printf("verdict: %s\n", ok ? "zellog failed no more than the controls" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "run") == 0)
        return Run(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "summary") == 0)
        return Summary(argc, argv);
    printf("usage: exit_soak.exe run <runs> <tally file> [dll=<name>] [load=<threads>] [stderr=<file>]\n"
           "       exit_soak.exe summary <tally file>...\n");
    return 2;
}
