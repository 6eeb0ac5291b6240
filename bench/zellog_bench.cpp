// zellog against spdlog and the bare system calls, in one run under the same conditions.
//
//   zellog_bench <folder> suite [--quick] [--reps N]
//   zellog_bench <folder> footprint zellog|spdlog sync|async <logs>
//
// Prints RESULT lines (median, min and max of the repetitions), NOTE lines for anything
// that went wrong, and one TARGET line per goal; scripts/bench.sh turns them into tables.
#include "BenchCases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <utility>

namespace {

struct Target {
    const char* name;
    const Stats* zellog;
    const Stats* other;
    double goal; // the largest acceptable zellog/other ratio of costs
    bool throughput; // the figures are rates: the cost ratio is other/zellog
};

void PrintTarget(const Target& target)
{
    if (!target.zellog->valid || !target.other->valid || target.zellog->median <= 0 || target.other->median <= 0) {
        printf("TARGET %s ratio=n/a goal=%.2f missed\n", target.name, target.goal);
        return;
    }
    double ratio = target.throughput ? target.other->median / target.zellog->median
                                     : target.zellog->median / target.other->median;
    printf("TARGET %s ratio=%.3f goal=%.2f %s\n", target.name, ratio, target.goal,
           ratio <= target.goal ? "met" : "missed");
}

// One implementation of a case, under the name it is reported with.
struct Named {
    const char* name;
    CasePtr measured;
};

// Runs one case's implementations side by side and reports each under its name.
template <typename... Cases>
std::vector<Stats> RunCase(const char* bench, const char* unit, int reps, Cases&&... named)
{
    std::vector<Named> cases;
    (cases.push_back(std::move(named)), ...);
    std::vector<BenchCase*> running;
    for (auto& c : cases)
        running.push_back(c.measured.get());
    std::vector<Stats> stats = Interleave(reps, running);
    for (size_t i = 0; i < cases.size(); ++i)
        Report(bench, cases[i].name, unit, stats[i]);
    return stats;
}

int RunSuite(const BenchContext& context)
{
    CTimerResolution timerResolution;
    ZellogLibrary library;
    if (!library.IsLoaded())
        Note("zellog.dll could not be loaded (error %lu): its cases are skipped", GetLastError());
    int reps = context.reps;
    int fewReps = reps < 5 ? reps : 5;
    std::vector<Stats> filtered, sync, asyncCall, hex;
    {
        // Without the library the zellog cases are empty and the others still run.
        std::unique_ptr<ZellogSession> session;
        if (library.IsLoaded())
            session.reset(new ZellogSession(library, context, true, false));
        auto zel = [&](CasePtr (*make)(ZellogSession&, const BenchContext&)) {
            return session ? make(*session, context) : CasePtr();
        };
        filtered = RunCase("filtered_record", "ns/call", reps,
                           Named{"zellog", zel(ZelFiltered)}, Named{"spdlog", SpdFiltered(context)});
        sync = RunCase("sync_record", "ns/record", reps,
                       Named{"zellog", zel(ZelSync)},
                        Named{"spdlog_flush_every", SpdSync(context, true)},
                        Named{"spdlog_buffered", SpdSync(context, false)},
                        Named{"raw_writefile_line", RawLine(context)},
                        Named{"raw_writefile_pieces", RawPieces(context)});
        asyncCall = RunCase("async_record_call", "ns/record", kAsyncBursts,
                            Named{"zellog", zel(ZelAsyncCall)}, Named{"spdlog_async", SpdAsyncCall(context)});
        RunCase("async_until_in_file", "records/s", fewReps,
                Named{"zellog", zel(ZelAsyncTotal)}, Named{"spdlog_async", SpdAsyncTotal(context)});
        hex = RunCase("hex_dump_64KiB", "us/dump", reps,
                      Named{"zellog", zel(ZelHexDump)},
                       Named{"reference_crt", RefHexDump(context)},
                       Named{"reference_crt_format_only", RefHexFormatOnly(context)},
                       Named{"spdlog_to_hex", SpdHexDump(context)});
        RunCase("threads4_sync", "records/s", fewReps,
                Named{"zellog", session ? ZelThreads(*session, context, false) : CasePtr()},
                 Named{"spdlog_flush_every", SpdThreads(context, false)});
        RunCase("threads4_async", "records/s", fewReps,
                Named{"zellog", session ? ZelThreads(*session, context, true) : CasePtr()},
                 Named{"spdlog_async", SpdThreads(context, true)});
    }
    {
        // The debugger output needs a manager whose file output is off.
        std::unique_ptr<ZellogSession> session;
        if (library.IsLoaded())
            session.reset(new ZellogSession(library, context, false, true));
        RunCase("debugger_output", "records/s", reps,
                Named{"zellog", session ? ZelDebugger(*session, context) : CasePtr()},
                 Named{"spdlog_msvc_sink", SpdDebugger(context)},
                 Named{"raw_ods_line", RawDebuggerLine(context)},
                 Named{"raw_ods_pieces", RawDebuggerPieces(context)});
    }

    const Target targets[] = {
        {"filtered_record_vs_spdlog", &filtered[0], &filtered[1], 1.0, false},
        {"sync_record_vs_spdlog_flush_every", &sync[0], &sync[1], 1.0, false},
        {"sync_record_vs_raw_writefile", &sync[0], &sync[3], 1.25, false},
        {"async_record_call_vs_spdlog_async", &asyncCall[0], &asyncCall[1], 1.0, false},
        {"hex_dump_vs_reference", &hex[0], &hex[1], 1.0, false},
    };
    for (const Target& target : targets)
        PrintTarget(target);
    fflush(stdout);
    return 0;
}

int RunFootprint(const BenchContext& context, const char* impl, const char* mode, int logs)
{
    bool async = strcmp(mode, "async") == 0;
    if (strcmp(impl, "spdlog") == 0) {
        SpdFootprint(context, async, logs);
        return 0;
    }
    ZellogLibrary library;
    if (!library.IsLoaded()) {
        Note("zellog.dll could not be loaded (error %lu)", GetLastError());
        return 1;
    }
    ZelFootprint(library, context, async, logs);
    return 0;
}

int Usage()
{
    fprintf(stderr, "usage: zellog_bench <folder> suite [--quick] [--reps N]\n"
                    "       zellog_bench <folder> footprint zellog|spdlog sync|async <logs>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    BenchContext context;
    context.folder = argv[1];
    if (context.folder.empty() || context.folder.back() != '\\')
        context.folder += '\\';
    CreateDirectoryW(Widen(context.folder).c_str(), NULL);
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            context.quick = true;
        else if (strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            context.reps = atoi(argv[++i]) > 0 ? atoi(argv[i]) : context.reps;
    }
    if (strcmp(argv[2], "suite") == 0)
        return RunSuite(context);
    if (strcmp(argv[2], "footprint") == 0 && argc >= 6)
        return RunFootprint(context, argv[3], argv[4], atoi(argv[5]));
    return Usage();
}
