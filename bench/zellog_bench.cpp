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

int RunSuite(const BenchContext& context)
{
    CTimerResolution timerResolution;
    ZellogLibrary library;
    if (!library.IsLoaded())
        Note("zellog.dll could not be loaded (error %lu): its cases are skipped", GetLastError());

    Stats zelFiltered, zelSync, zelAsyncCall, zelAsyncTotal, zelHex, zelThreadsSync, zelThreadsAsync, zelDebugger;
    if (library.IsLoaded()) {
        ZellogSession session(library, context, true, false);
        zelFiltered = ZelFiltered(session, context);
        zelSync = ZelSync(session, context);
        zelAsyncCall = ZelAsyncCall(session, context);
        zelAsyncTotal = ZelAsyncTotal(session, context);
        zelHex = ZelHexDump(session, context);
        zelThreadsSync = ZelThreads(session, context, false);
        zelThreadsAsync = ZelThreads(session, context, true);
    }
    Stats spdFiltered = SpdFiltered(context);
    Stats spdSyncFlush = SpdSync(context, true);
    Stats spdSyncBuffered = SpdSync(context, false);
    Stats rawPieces = RawPieces(context);
    Stats rawLine = RawLine(context);
    Stats spdAsyncCall = SpdAsyncCall(context);
    Stats spdAsyncTotal = SpdAsyncTotal(context);
    Stats refHex = RefHexDump(context);
    Stats refHexFormat = RefHexFormatOnly(context);
    Stats spdHex = SpdHexDump(context);
    Stats spdThreadsSync = SpdThreads(context, false);
    Stats spdThreadsAsync = SpdThreads(context, true);

    if (library.IsLoaded()) {
        ZellogSession session(library, context, false, true);
        zelDebugger = ZelDebugger(session, context);
    }
    Stats spdDebugger = SpdDebugger(context);
    Stats rawDebuggerLine = RawDebuggerLine(context);
    Stats rawDebuggerPieces = RawDebuggerPieces(context);

    Report("filtered_record", "zellog", "ns/call", zelFiltered);
    Report("filtered_record", "spdlog", "ns/call", spdFiltered);
    Report("sync_record", "zellog", "ns/record", zelSync);
    Report("sync_record", "spdlog_flush_every", "ns/record", spdSyncFlush);
    Report("sync_record", "spdlog_buffered", "ns/record", spdSyncBuffered);
    Report("sync_record", "raw_writefile_line", "ns/record", rawLine);
    Report("sync_record", "raw_writefile_pieces", "ns/record", rawPieces);
    Report("async_record_call", "zellog", "ns/record", zelAsyncCall);
    Report("async_record_call", "spdlog_async", "ns/record", spdAsyncCall);
    Report("async_until_in_file", "zellog", "records/s", zelAsyncTotal);
    Report("async_until_in_file", "spdlog_async", "records/s", spdAsyncTotal);
    Report("debugger_output", "zellog", "records/s", zelDebugger);
    Report("debugger_output", "spdlog_msvc_sink", "records/s", spdDebugger);
    Report("debugger_output", "raw_ods_line", "records/s", rawDebuggerLine);
    Report("debugger_output", "raw_ods_pieces", "records/s", rawDebuggerPieces);
    Report("hex_dump_64KiB", "zellog", "us/dump", zelHex);
    Report("hex_dump_64KiB", "reference_crt", "us/dump", refHex);
    Report("hex_dump_64KiB", "reference_crt_format_only", "us/dump", refHexFormat);
    Report("hex_dump_64KiB", "spdlog_to_hex", "us/dump", spdHex);
    Report("threads4_sync", "zellog", "records/s", zelThreadsSync);
    Report("threads4_sync", "spdlog_flush_every", "records/s", spdThreadsSync);
    Report("threads4_async", "zellog", "records/s", zelThreadsAsync);
    Report("threads4_async", "spdlog_async", "records/s", spdThreadsAsync);

    const Target targets[] = {
        {"filtered_record_vs_spdlog", &zelFiltered, &spdFiltered, 1.0, false},
        {"sync_record_vs_spdlog_flush_every", &zelSync, &spdSyncFlush, 1.0, false},
        {"sync_record_vs_raw_writefile", &zelSync, &rawLine, 1.25, false},
        {"async_record_call_vs_spdlog_async", &zelAsyncCall, &spdAsyncCall, 1.0, false},
        {"hex_dump_vs_reference", &zelHex, &refHex, 1.0, false},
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
