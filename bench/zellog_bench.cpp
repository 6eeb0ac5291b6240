// zellog against spdlog and the bare system calls, in one run under the same conditions.
//
//   zellog_bench <folder> suite [--quick] [--reps N] [--only GROUP,...] [--impl NAME]
//   zellog_bench <folder> footprint zellog|spdlog sync|async <logs>
//
// Prints RESULT lines (median, min and max of the repetitions), HOW lines (what each
// side of a comparison does), NOTE lines for anything that went wrong, and one TARGET
// line per goal; scripts/bench.sh turns them into tables.
#include "BenchCases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// Every summary of the run, by "<bench> <impl>", for the targets.
std::map<std::string, Stats> g_results;

// The one place that forms a g_results key, such as "sync_record zellog". RunGroup stores under it
// and PrintTargets looks up with it, so both must pass identical bench and impl names.
std::string Key(const std::string& bench, const std::string& impl)
{
    return bench + " " + impl;
}

// One implementation of a case, under the names it is reported with.
struct Entry {
    // Entries of one group that are compared with each other share the bench and differ in impl.
    std::string bench;
    std::string impl;
    CasePtr measured; // null: not available in this run (reported as skipped)
};

// Runs the entries side by side: every repetition takes one sample of each, starting
// with a different one each time, so that neither a change in the machine's load nor
// the order within a repetition favours one of them. Reports the first figure of each
// under its bench, and the second, where the case gives one, under bench + suffix.
void RunGroup(const BenchContext& context, std::vector<Entry>& entries, const char* unit,
              const char* secondSuffix = NULL, const char* secondUnit = NULL)
{
    // The entries are consumed: each case is destroyed once it is reported, so a caller cannot run
    // the same list twice.
    size_t n = entries.size();
    std::vector<bool> running(n);
    std::vector<std::vector<double>> first(n), second(n);
    // Every case is started before the first sample, in the order of the list. The max_size and
    // journal groups depend on that order: their plain log must be opened before the second
    // entry's Start changes the manager's settings.
    for (size_t i = 0; i < n; ++i) {
        // An entry left out by --impl is treated like one that is not available: it keeps its row,
        // without figures.
        if (!context.impl.empty() && entries[i].impl != context.impl)
            entries[i].measured.reset();
        running[i] = entries[i].measured && entries[i].measured->Start();
    }
    for (int rep = 0; rep < context.reps; ++rep) {
        for (size_t k = 0; k < n; ++k) {
            // With three entries, repetition 0 runs 0, 1, 2, repetition 1 runs 1, 2, 0 and
            // repetition 2 runs 2, 0, 1. Each takes every position equally often when the
            // repetitions are a multiple of the entries.
            size_t i = (k + static_cast<size_t>(rep)) % n;
            if (!running[i])
                continue;
            Figures figures = entries[i].measured->Sample();
            // A negative first figure means the case has failed. It gets no further turn and no
            // Finish, and the samples it gave so far are not reported, because the loop below
            // looks at running again.
            if (figures.first < 0) {
                running[i] = false; // the case could not go on
                continue;
            }
            first[i].push_back(figures.first);
            // Negative here only means that the case has no second figure; the first one still
            // counts.
            if (figures.second >= 0)
                second[i].push_back(figures.second);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        // Only now, after all sampling, so that closing, checking and removing files disturbs no
        // other entry's measurement.
        if (running[i])
            entries[i].measured->Finish();
        // Destroyed here rather than with the list, which frees the case while the session it
        // refers to is still there.
        entries[i].measured.reset();
        // A case that did not run or broke off gets default Stats, whose valid is false. It is
        // stored and reported all the same, so its row stays in the table and its targets come out
        // as n/a.
        Stats stats = running[i] ? Summarise(first[i]) : Stats();
        g_results[Key(entries[i].bench, entries[i].impl)] = stats;
        Report(entries[i].bench, entries[i].impl, unit, stats);
        // An entry without any second sample gets no second line. One that gave some and then
        // failed gets an invalid one.
        if (secondSuffix && !second[i].empty()) {
            std::string bench = entries[i].bench + secondSuffix;
            Stats secondStats = running[i] ? Summarise(second[i]) : Stats();
            g_results[Key(bench, entries[i].impl)] = secondStats;
            Report(bench, entries[i].impl, secondUnit, secondStats);
        }
    }
}

// A goal on the ratio of two summaries: zellog's cost over the other's at most the
// goal, or zellog's rate over the other's at least the goal.
enum Direction { kCostAtMost, kRateAtLeast };

// zellog and other are keys made by Key, not bench names. The ratio is always the first over the
// second, whichever direction the goal has; other may itself be a zellog figure, as in the thread
// and journal goals.
struct Target {
    std::string name;
    std::string zellog;
    std::string other;
    double goal;
    Direction direction;
};

// Judges one goal from the medians in g_results. It must run after the groups that fill them; a
// key that is absent is reported, not treated as an error.
void PrintTarget(const Target& target)
{
    const char* kind = target.direction == kCostAtMost ? "cost" : "throughput";
    const char* sign = target.direction == kCostAtMost ? "<=" : ">=";
    auto zel = g_results.find(target.zellog);
    auto other = g_results.find(target.other);
    // Both sides must exist, be valid and have a median above zero. The last condition keeps the
    // division below defined.
    if (zel == g_results.end() || other == g_results.end() || !zel->second.valid || !other->second.valid ||
        zel->second.median <= 0 || other->second.median <= 0) {
        // An unmeasured goal is printed as not met, so a run narrowed by --only or --impl shows
        // n/a for what it left out.
        printf("TARGET %s %s ratio=n/a goal%s%.2f not met (not measured)\n", target.name.c_str(), kind, sign,
               target.goal);
        return;
    }
    // For costs of 300 ns against 400 ns this is 0.75, which meets a goal of at most 1.00; for
    // rates the same 0.75 would miss a goal of at least 0.80.
    double ratio = zel->second.median / other->second.median;
    // The spread: the ratios of the repetitions taken side by side.
    std::vector<double> paired;
    // Samples are in the order of the repetitions, so equal indexes were taken within the same
    // repetition. The shorter list sets the length.
    size_t reps = std::min(zel->second.samples.size(), other->second.samples.size());
    for (size_t i = 0; i < reps; ++i) {
        if (other->second.samples[i] > 0)
            paired.push_back(zel->second.samples[i] / other->second.samples[i]);
    }
    // Sorted so that front and back are the smallest and largest ratio. They show how steady the
    // comparison was and have no say in whether the goal is met.
    std::sort(paired.begin(), paired.end());
    bool met = target.direction == kCostAtMost ? ratio <= target.goal : ratio >= target.goal;
    // With no pair to go by, the spread collapses to the ratio of the medians.
    printf("TARGET %s %s ratio=%.3f spread=%.3f..%.3f goal%s%.2f %s\n", target.name.c_str(), kind, ratio,
           paired.empty() ? ratio : paired.front(), paired.empty() ? ratio : paired.back(), sign, target.goal,
           met ? "met" : "not met");
}

std::string Num(int n)
{
    return std::to_string(n);
}

// The Run functions of the suite's table share this signature and a session that is null when
// zellog.dll is missing.
void RunFiltered(const BenchContext& context, ZellogSession* session)
{
    // How formats its text like printf, so a percent sign meant to be read is doubled.
    How("filtered_record",
        "Log(LOGLEVEL_TIMING, \"record %%d %%s\", i, \"text\") with the timing level off, through IZelLog's "
        "slot 0; floor_virtual_call: the same call, made by the same code, on a host-side IZelLog whose Log "
        "returns at once; spdlog: logger->debug(\"record {} {}\", i, \"text\") below the logger's level");
    std::vector<Entry> entries;
    // An empty CasePtr keeps the zellog row in the report, marked as not measured, while the other
    // entries run as usual. The other groups do the same.
    entries.push_back({"filtered_record", "zellog", session ? ZelFiltered(*session, context) : CasePtr()});
    entries.push_back({"filtered_record", "floor_virtual_call", FloorFiltered(context)});
    entries.push_back({"filtered_record", "spdlog", SpdFiltered(context)});
    RunGroup(context, entries, "ns/call");
}

void RunSyncRecord(const BenchContext& context, ZellogSession* session)
{
    How("sync_record",
        "%d records \"DEBUG: record <n> text\" CR LF per repetition into a file. zellog: a synchronous log "
        "(each record handed to the system before the call returns). spdlog: basic_file_sink_mt, pattern "
        "\"%%l: %%v\", flushed after every record (flush_on(trace)), once as shipped (append mode, \"ab\") and "
        "once with the same sink's stream reopened \"wb\" (no append mode); spdlog_buffered: no flush, other "
        "durability, for reference. raw_writefile_line: the line formatted with _vsnprintf, one WriteFile; "
        "raw_writefile_pieces: one WriteFile per piece (indentation, prefix, message, line end)",
        context.Scale(kSyncRecords));
    Message message = Message::Standard();
    // One count for all entries that take it, since the figure is per record and a file's growth
    // during a repetition should be alike on each side.
    int records = context.Scale(kSyncRecords);
    std::vector<Entry> entries;
    entries.push_back({"sync_record", "zellog",
                       session ? ZelSync(*session, context, message, records, "zel_sync.log") : CasePtr()});
    entries.push_back({"sync_record", "spdlog_flush_append",
                       SpdSync(context, message, records, kSpdAppend, true, "spd_sync_append.log")});
    // Differs from the entry above in the open mode alone, and from the next one in the flush
    // alone, so each step shows the price of one thing.
    entries.push_back({"sync_record", "spdlog_flush_no_append",
                       SpdSync(context, message, records, kSpdTruncate, true, "spd_sync_no_append.log")});
    entries.push_back({"sync_record", "spdlog_buffered",
                       SpdSync(context, message, records, kSpdTruncate, false, "spd_sync_buffered.log")});
    entries.push_back({"sync_record", "raw_writefile_line", RawLine(context, message, records, "raw_line.log")});
    entries.push_back({"sync_record", "raw_writefile_pieces", RawPieces(context)});
    RunGroup(context, entries, "ns/record");
}

// Shared with PrintTargets, so that the goals find the results. The name carries the message's
// length label and not the record count, so --quick leaves it unchanged.
std::string SyncLengthBench(size_t bytes)
{
    return "sync_" + Message::OfLength(bytes).Label();
}

void RunSyncLengths(const BenchContext& context, ZellogSession* session)
{
    How("sync_<length>",
        "messages of exactly 16 B, 256 B, 4 KiB and 64 KiB (\"%%08d %%s\": the record number and letters), about "
        "8 MiB per repetition (5000 records at most, 128 at least). zellog: Log(LOGLEVEL_DEBUG, \"%%08d %%s\", i, "
        "text) on a synchronous log; raw_writefile: the same line (\"DEBUG: \", message, CR LF) formatted with "
        "_vsnprintf in one pass and written with one WriteFile per record");
    // Each length is a group of its own: its entries alternate with each other, not with those of
    // another length.
    for (size_t bytes : kMessageLengths) {
        Message message = Message::OfLength(bytes);
        std::string bench = SyncLengthBench(bytes);
        // The count falls as the length grows to keep the volume near 8 MiB: 64 KiB messages give
        // 128 records, 4 KiB ones about 2048, and the short ones stop at 5000. With --quick the
        // 128 become 12.
        int records = context.Scale(RecordsOfLength(bytes));
        std::vector<Entry> entries;
        entries.push_back({bench, "zellog",
                           session ? ZelSync(*session, context, message, records, "zel_" + bench + ".log")
                                   : CasePtr()});
        entries.push_back({bench, "raw_writefile", RawLine(context, message, records, "raw_" + bench + ".log")});
        RunGroup(context, entries, "ns/record");
    }
}

// The name carries the scaled count: a burst of 500 is async_burst_500 in a full run and
// async_burst_50 with --quick. PrintTargets therefore has to build it with the same context.
std::string BurstBench(const BenchContext& context, int burst)
{
    return "async_burst_" + Num(context.Scale(burst));
}

// One burst size or length: zellog's asynchronous log beside spdlog's asynchronous logger
// and the floor of the design; for a length, also zellog's synchronous log with the same
// records.
void RunAsyncBurst(const BenchContext& context, ZellogSession* session, const std::string& bench,
                   const Message& message, int records, bool withSync)
{
    // records is already scaled by the caller, and bench must be unique in the run, because it
    // names the log files as well as the results.
    std::vector<Entry> entries;
    entries.push_back({bench, "zellog",
                       session ? ZelAsyncBurst(*session, context, message, records, "zel_" + bench + ".log")
                               : CasePtr()});
    entries.push_back({bench, "spdlog_async", SpdAsyncBurst(context, message, records, "spd_" + bench + ".log")});
    entries.push_back({bench, "floor_ring", FloorRingBurst(context, message, records, "floor_" + bench + ".log")});
    // Only the length groups ask for this entry; PrintTargets compares the asynchronous call with
    // it.
    if (withSync) {
        entries.push_back({bench, "zellog_sync",
                           session ? ZelSync(*session, context, message, records, "zel_sync_" + bench + ".log")
                                   : CasePtr()});
    }
    // Each burst gives two figures: the caller's time goes under bench, the rate until all is in
    // the file under bench + "_in_file", a name that PrintTargets spells out again.
    RunGroup(context, entries, "ns/record", "_in_file", "records/s");
}

void RunAsyncBursts(const BenchContext& context, ZellogSession* session)
{
    How("async_burst_<records>",
        "bursts of 500, 2000, 8000 and 100000 records \"record <n> text\" (22 to 28 bytes a line) into one "
        "asynchronous log kept open; the figure is the calling thread's time per record. zellog: a LOGOPEN_ASYNC "
        "log (a %lu-byte channel, one writer thread that drains it every 10 ms); spdlog: async_logger, "
        "overflow policy block, a thread pool of one worker and a queue of %u records (spdlog's default), "
        "basic_file_sink_mt without append mode. floor_ring: the floor of the design, each line formatted whole "
        "with _vsnprintf and copied into a ring of one producer and one consumer of %lu bytes (zellog's bound "
        "on pending records; a longer line goes in part by part), which one thread drains into a file kept "
        "open with one WriteFile per contiguous run; that thread yields while a burst runs, so no record waits "
        "for a wake, and no lock, opening, flush or rotation is paid. _in_file: records per second from the "
        "first call until every byte is in the file (zellog: its writer's drain; spdlog: flush() after the "
        "burst; the floor: its drain), read from the file's size. Between bursts every writer is at rest "
        "(everything in the file, then 20 ms)",
        kZelChannelBytes, static_cast<unsigned>(kSpdQueueRecords), kZelChannelBytes);
    // The name and the count are both scaled from the same burst, which keeps the label true to
    // what is run.
    for (int burst : kBursts)
        RunAsyncBurst(context, session, BurstBench(context, burst), Message::Standard(), context.Scale(burst), false);
}

void RunAsyncLengths(const BenchContext& context, ZellogSession* session)
{
    How("async_<length>",
        "the lengths of sync_<length>, the same record counts as one burst into an asynchronous log kept open, "
        "zellog, spdlog and the floor set up as in async_burst_<records>; zellog_sync: the same records into a "
        "synchronous zellog log, in the same repetitions; the calling thread's time per record, and records "
        "per second until all are in the file (_in_file)");
    // Uses sync_<length>'s record counts, so a whole length goes into the log as one burst: 64 KiB
    // messages make 128 records, far more bytes than a short burst.
    for (size_t bytes : kMessageLengths) {
        Message message = Message::OfLength(bytes);
        RunAsyncBurst(context, session, "async_" + message.Label(), message, context.Scale(RecordsOfLength(bytes)),
                      true);
    }
}

// Gives names such as threads_async_one_log_t8 or threads_sync_log_each_t2. PrintTargets uses it
// for both sides of its thread goals.
std::string ThreadsBench(bool async, bool shared, int threads)
{
    return std::string("threads_") + (async ? "async" : "sync") + (shared ? "_one_log" : "_log_each") + "_t" +
           Num(threads);
}

void RunThreads(const BenchContext& context, ZellogSession* session)
{
    How("threads_<mode>_<logs>_t<threads>",
        "%d records \"record <n> text\" in all, shared out among 1, 2, 4 or 8 threads that write at once, into "
        "one log shared by all (one_log) or a log each (log_each), fresh logs every repetition; records per "
        "second from the start until every log is given back and its file complete. sync: a synchronous zellog "
        "log; spdlog's basic_file_sink_mt without append mode, flushed after every record. async: a LOGOPEN_ASYNC "
        "zellog log (a writer thread each); spdlog async_logger(s), blocking, on one pool of one worker. "
        "floor_shared_ring (async one_log only): the floor of one log shared by the threads, each line formatted "
        "whole with _vsnprintf on its thread, claimed in a ring of %lu bytes with one compare-exchange, copied "
        "in and published in claim order, one thread draining it with WriteFile into a file kept open; "
        "floor_thread_lanes: the same with a ring per thread (%lu bytes shared out), drained in turn, so that "
        "the threads share nothing and their lines keep no order among them",
        context.Scale(kThreadTotalRecords), kZelChannelBytes, kZelChannelBytes);
    // The total is the same for every thread count, so more threads mean fewer records each: 40000
    // are 10000 each for four threads and 5000 each for eight.
    int total = context.Scale(kThreadTotalRecords);
    for (bool async : {false, true}) {
        for (bool shared : {true, false}) {
            // One list for all thread counts, so that they alternate within a repetition. The
            // goals compare 2, 4 and 8 threads with 1, and their spread pairs samples by
            // repetition.
            std::vector<Entry> entries;
            for (int threads : kThreadCounts) {
                std::string bench = ThreadsBench(async, shared, threads);
                entries.push_back({bench, "zellog",
                                   session ? ZelThreads(*session, context, async, shared, threads, total) : CasePtr()});
                entries.push_back({bench, "spdlog", SpdThreads(context, async, shared, threads, total)});
                // The floors model one asynchronous log fed by several threads, so they have no
                // counterpart in the other three combinations.
                if (async && shared) {
                    entries.push_back({bench, "floor_shared_ring", FloorSharedRingThreads(context, threads, total)});
                    entries.push_back({bench, "floor_thread_lanes", FloorThreadLanes(context, threads, total)});
                }
            }
            RunGroup(context, entries, "records/s");
        }
    }
}

void RunHex(const BenchContext& context, ZellogSession* session)
{
    How("hex_dump_64KiB",
        "a 64 KiB capture dumped as hexadecimal lines (16 bytes a line, the characters between bars). zellog: "
        "BeginBinary(LOGDUMP_HEX), LogBinary, EndBinary on a synchronous log; reference_crt: the same lines made "
        "with the C runtime's sprintf_s(\"%%02X \") per byte and written with one WriteFile (format_only: not "
        "written); spdlog_to_hex: logger->info(\"{:Xa}\", spdlog::to_hex(...)), flushed");
    // All four render the same capture, but only reference_crt serves a goal; the format_only
    // entry separates the cost of formatting from that of writing.
    std::vector<Entry> entries;
    entries.push_back({"hex_dump_64KiB", "zellog", session ? ZelHexDump(*session, context) : CasePtr()});
    entries.push_back({"hex_dump_64KiB", "reference_crt", RefHexDump(context)});
    entries.push_back({"hex_dump_64KiB", "reference_crt_format_only", RefHexFormatOnly(context)});
    entries.push_back({"hex_dump_64KiB", "spdlog_to_hex", SpdHexDump(context)});
    RunGroup(context, entries, "us/dump");
}

// Takes the library instead of the suite's session, because it needs a manager set up the other
// way round.
void RunDebugger(const BenchContext& context, const ZellogLibrary& library)
{
    How("debugger_output",
        "%d records with the debugger output on and file output off, no debugger attached. zellog: one "
        "OutputDebugStringA per piece (4 a record); spdlog: msvc_sink_mt, one per record; raw_ods_line / "
        "raw_ods_pieces: the same calls made directly",
        context.Scale(kDebuggerRecords));
    // The debugger output needs a manager whose file output is off.
    std::unique_ptr<ZellogSession> session;
    // The two flags are file output and debugger output, the reverse of what the suite's session
    // is given. Without the library the session stays null and the other entries still run.
    if (library.IsLoaded())
        session.reset(new ZellogSession(library, context, false, true));
    std::vector<Entry> entries;
    entries.push_back({"debugger_output", "zellog", session ? ZelDebugger(*session, context) : CasePtr()});
    entries.push_back({"debugger_output", "spdlog_msvc_sink", SpdDebugger(context)});
    entries.push_back({"debugger_output", "raw_ods_line", RawDebuggerLine(context)});
    entries.push_back({"debugger_output", "raw_ods_pieces", RawDebuggerPieces(context)});
    // A rate, so a higher figure is better here, unlike the per-record times of the file groups.
    RunGroup(context, entries, "records/s");
}

// Not zellog against anybody: two costs of the platform that the comparisons above
// meet, measured in the same run so that the README's explanation has its figures.
void RunPlatform(const BenchContext& context, ZellogSession*)
{
    // Two separate groups, because lines and wakes have different units. The session parameter is
    // there only to fit the table in RunSuite.
    How("platform_crt_flush",
        "%d lines per repetition with the C runtime's fwrite and fflush each, the stream opened with _fsopen "
        "in \"ab\" (crt_append, as spdlog's file sink opens it) or \"wb\" (crt_no_append), against one "
        "WriteFile per line",
        context.Scale(kSyncRecords));
    Message message = Message::Standard();
    int records = context.Scale(kSyncRecords);
    std::vector<Entry> flush;
    flush.push_back({"platform_crt_flush", "crt_append", CrtFlush(context, true)});
    flush.push_back({"platform_crt_flush", "crt_no_append", CrtFlush(context, false)});
    // The same raw case as in sync_record, but with a log file and a bench name of its own, so the
    // two results do not overwrite each other.
    flush.push_back({"platform_crt_flush", "raw_writefile", RawLine(context, message, records, "raw_crt.log")});
    RunGroup(context, flush, "ns/record");
    How("platform_wake",
        "two threads handing a turn back and forth %d times, each hand-over waking the other: "
        "std_condition_variable (std::mutex and std::condition_variable of MinGW's threads library, which "
        "spdlog's queue uses) or win32_condition_variable (CRITICAL_SECTION and CONDITION_VARIABLE, which "
        "zellog's channel uses); microseconds per round trip (two wakes)",
        context.Scale(2000));
    // Both entries do the same hand-over and differ only in the synchronisation primitives, chosen
    // by the flag.
    std::vector<Entry> wake;
    wake.push_back({"platform_wake", "std_condition_variable", WakeRoundTrip(context, true)});
    wake.push_back({"platform_wake", "win32_condition_variable", WakeRoundTrip(context, false)});
    RunGroup(context, wake, "us/round_trip");
}

// The size limit costs a record that does not reach it nothing but a compare: the same
// synchronous record with LogMaxSizeKB unset and set far above what the run writes.
enum MaxSizeOutcome { kMaxSizeNotRun, kMaxSizeUnsupported, kMaxSizeMeasured };

// Returns what became of the comparison, so that PrintTargets can tell a build without the setting
// from a group that was not run. It checks Runs itself because it is called outside the suite's
// table.
MaxSizeOutcome RunMaxSize(const BenchContext& context, const ZellogLibrary& library)
{
    if (!context.Runs("max_size") || !library.IsLoaded())
        return kMaxSizeNotRun;
    // Tried out first: on a build that ignores the setting, both logs would be the same and the
    // goal would be met without saying anything.
    if (!ZelRotatesBySize(library, context)) {
        Note("LogMaxSizeKB: a 1 KiB limit left no backup; this build does not rotate by size");
        return kMaxSizeUnsupported;
    }
    How("sync_max_size",
        "sync_record's records on two synchronous logs of one manager: zellog without LogMaxSizeKB, and "
        "zellog_max_size_set opened after a Configure that sets LogMaxSizeKB to 1048576 (1 GiB, never reached)");
    // A manager of its own, since the limit set below would otherwise stay with the one used by
    // other groups.
    ZellogSession session(library, context, true, false);
    Message message = Message::Standard();
    int records = context.Scale(kSyncRecords);
    Settings limit;
    limit["LogMaxSizeKB"] = "1048576";
    std::vector<Entry> entries;
    // Must stay first in the list: RunGroup opens this log before the second entry's Start sets
    // the limit.
    entries.push_back({"sync_max_size", "zellog", ZelSync(session, context, message, records, "zel_nolimit.log")});
    entries.push_back({"sync_max_size", "zellog_max_size_set",
                       ZelSync(session, context, message, records, "zel_limit.log", limit)});
    RunGroup(context, entries, "ns/record");
    return kMaxSizeMeasured;
}

// The crash journal costs a record nothing but one more store: the same bursts into two
// asynchronous logs, one opened before a Configure that sets LogCrashJournal and one
// after. The key stays set, so each pair has a manager of its own.
const int kJournalBursts[] = {500, 100000};
// Combined with the two bursts this gives four pairs. PrintTargets walks the same two arrays, so
// an entry added here gets its goal as well.
const size_t kJournalLengths[] = {16, 4096};

// Gives the scaled burst and the length's label, so the 500 burst appears as 50 with --quick, both
// here and in the goals.
std::string JournalBench(const BenchContext& context, int burst, size_t bytes)
{
    return "journal_burst_" + Num(context.Scale(burst)) + "_" + Message::OfLength(bytes).Label();
}

void RunJournal(const BenchContext& context, const ZellogLibrary& library)
{
    if (!context.Runs("journal") || !library.IsLoaded())
        return;
    How("journal_burst_<records>_<length>",
        "bursts of 500 and 100000 records of 16 B and 4 KiB messages into asynchronous logs of one manager, a "
        "fresh log for each repetition (each with a writer thread of its own, so that where the system places "
        "it is drawn again every repetition), all opened at the start: zellog's first, then, after a Configure "
        "that sets LogCrashJournal, zellog_crash_journal's (each channel in a mapped journal beside its log); "
        "the calling thread's time per record");
    // Handed only to the second entry of each pair, which applies it to the manager in its Start.
    Settings journal;
    journal["LogCrashJournal"] = "Yes";
    for (int burst : kJournalBursts) {
        for (size_t bytes : kJournalLengths) {
            // Made anew for each pair. With one manager for all, the first pair's Configure would
            // still hold when the next pair opens its plain logs, and both sides would have a
            // journal.
            ZellogSession session(library, context, true, false);
            std::string bench = JournalBench(context, burst, bytes);
            Message message = Message::OfLength(bytes);
            std::vector<Entry> entries;
            // Listed first so that its whole pool, one log per repetition, is open before the
            // journal is switched on.
            entries.push_back(
                {bench, "zellog", ZelAsyncBurstPool(session, context, message, context.Scale(burst), "zel_" + bench)});
            // The "_journal" part keeps the two pools' files apart, since both number their logs
            // from 0.
            entries.push_back({bench, "zellog_crash_journal",
                               ZelAsyncBurstPool(session, context, message, context.Scale(burst),
                                                 "zel_" + bench + "_journal", journal)});
            RunGroup(context, entries, "ns/record");
        }
    }
}

// Collects the goals first and prints them together, reading only g_results. The names are rebuilt
// with the same helpers and context as in the Run functions; a name that differs turns its goal
// into n/a.
void PrintTargets(const BenchContext& context, MaxSizeOutcome maxSize)
{
    std::vector<Target> targets;
    for (int burst : kBursts) {
        std::string bench = BurstBench(context, burst);
        // Only the first and shortest burst has to cost half of spdlog's call or less; for the
        // others it is enough not to cost more.
        double goal = burst == kBursts[0] ? 0.5 : 1.0;
        targets.push_back({bench + "_call_vs_spdlog_async", Key(bench, "zellog"), Key(bench, "spdlog_async"), goal,
                           kCostAtMost});
    }
    for (int burst : kBursts) {
        std::string bench = BurstBench(context, burst);
        targets.push_back({bench + "_call_vs_floor_ring", Key(bench, "zellog"), Key(bench, "floor_ring"), 1.3,
                           kCostAtMost});
    }
    // Three comparisons per length: with zellog's own synchronous log, with spdlog's asynchronous
    // logger and with the floor, which may be undercut by no more than a factor of 1.3.
    for (size_t bytes : kMessageLengths) {
        std::string bench = "async_" + Message::OfLength(bytes).Label();
        targets.push_back({bench + "_call_vs_zellog_sync", Key(bench, "zellog"), Key(bench, "zellog_sync"), 1.0,
                           kCostAtMost});
        targets.push_back({bench + "_call_vs_spdlog_async", Key(bench, "zellog"), Key(bench, "spdlog_async"), 1.0,
                           kCostAtMost});
        targets.push_back({bench + "_call_vs_floor_ring", Key(bench, "zellog"), Key(bench, "floor_ring"), 1.3,
                           kCostAtMost});
    }
    // Takes the last element of kBursts as the largest, so the array has to stay in ascending
    // order. The suffix must equal the one RunAsyncBurst passes to RunGroup.
    std::string largest = BurstBench(context, kBursts[sizeof(kBursts) / sizeof(kBursts[0]) - 1]) + "_in_file";
    targets.push_back({"async_records_per_s_in_file_vs_spdlog_async", Key(largest, "zellog"),
                       Key(largest, "spdlog_async"), 1.5, kRateAtLeast});
    // The 16 and 256 byte messages may cost up to 1.10 times the raw write, the 4 KiB and 64 KiB
    // ones up to 1.25 times.
    for (size_t bytes : kMessageLengths) {
        std::string bench = SyncLengthBench(bytes);
        targets.push_back({bench + "_vs_raw_writefile", Key(bench, "zellog"), Key(bench, "raw_writefile"),
                           bytes <= 256 ? 1.10 : 1.25, kCostAtMost});
    }
    targets.push_back({"sync_record_vs_spdlog_flush_no_append", Key("sync_record", "zellog"),
                       Key("sync_record", "spdlog_flush_no_append"), 1.0, kCostAtMost});
    // zellog is compared with itself here: the rate of several threads on one log must be at least
    // 0.8 of one thread's rate. If one thread reaches 1,000,000 records per second, eight together
    // need 800,000.
    for (bool async : {false, true}) {
        // One thread is the base and gets no goal of its own. Of the synchronous counts only 8 is
        // judged.
        for (int threads : kThreadCounts) {
            // A shared asynchronous log at 2 and 4 threads too: no count may fall below the goal.
            if (threads == 1 || (!async && threads != 8))
                continue;
            targets.push_back({std::string("threads_") + (async ? "async" : "sync") + "_one_log_" + Num(threads) +
                                   "_threads_vs_1",
                               Key(ThreadsBench(async, true, threads), "zellog"),
                               Key(ThreadsBench(async, true, 1), "zellog"), 0.8, kRateAtLeast});
        }
    }
    targets.push_back({"filtered_record_vs_virtual_call_floor", Key("filtered_record", "zellog"),
                       Key("filtered_record", "floor_virtual_call"), 1.5, kCostAtMost});
    // A dump may take at most a tenth of the reference's time: 5000 us there allow 500 us here.
    targets.push_back({"hex_dump_vs_reference_crt", Key("hex_dump_64KiB", "zellog"),
                       Key("hex_dump_64KiB", "reference_crt"), 0.1, kCostAtMost});
    // Both sides come from the same pair in RunJournal, so the goal allows the journal five
    // percent on top of the plain call.
    for (int burst : kJournalBursts) {
        for (size_t bytes : kJournalLengths) {
            std::string bench = JournalBench(context, burst, bytes);
            targets.push_back({bench + "_call_with_crash_journal_vs_without", Key(bench, "zellog_crash_journal"),
                               Key(bench, "zellog"), 1.05, kCostAtMost});
        }
    }
    // Printed for the groups that were left out too, as n/a.
    for (const Target& target : targets)
        PrintTarget(target);
    // Kept out of the list because its line depends on the outcome: skipped when the build has no
    // such setting, otherwise judged like the rest, which after kMaxSizeNotRun gives n/a.
    const char maxSizeTarget[] = "sync_record_max_size_set_vs_unset";
    if (maxSize == kMaxSizeUnsupported) {
        printf("TARGET %s cost goal<=1.02 skipped (setting not supported by this build)\n", maxSizeTarget);
    } else {
        PrintTarget({maxSizeTarget, Key("sync_max_size", "zellog_max_size_set"), Key("sync_max_size", "zellog"),
                     1.02, kCostAtMost});
    }
    fflush(stdout);
}

// Runs the chosen groups and then the goals. The exit status is 0 even when goals are missed or
// cases skipped; only the printed lines tell.
int RunSuite(const BenchContext& context)
{
    // Held for the whole run, so that every group's pauses are equally short.
    CTimerResolution timerResolution;
    // Declared before every session, and so unloaded after them: a manager must not outlive the
    // DLL it came from.
    ZellogLibrary library;
    if (!library.IsLoaded())
        Note("zellog.dll could not be loaded (error %lu): its cases are skipped", GetLastError());
    {
        // Without the library the zellog cases are empty and the others still run.
        std::unique_ptr<ZellogSession> session;
        // One manager with file output serves all groups of the table.
        if (library.IsLoaded())
            session.reset(new ZellogSession(library, context, true, false));
        // The groups run in the order of this table, and the first string is the name that --only
        // takes. debugger, journal and max_size are names as well, handled below because they need
        // managers of their own.
        typedef void (*Group)(const BenchContext&, ZellogSession*);
        const std::pair<const char*, Group> groups[] = {
            {"filtered", RunFiltered},        {"sync_record", RunSyncRecord}, {"sync_length", RunSyncLengths},
            {"async_burst", RunAsyncBursts},  {"async_length", RunAsyncLengths}, {"threads", RunThreads},
            {"hex", RunHex},                  {"platform", RunPlatform},
        };
        for (const auto& group : groups) {
            if (context.Runs(group.first))
                group.second(context, session.get());
        }
    }
    // The shared session has ended with the block above, so from here on each group's own manager
    // is the only one alive.
    if (context.Runs("debugger"))
        RunDebugger(context, library);
    RunJournal(context, library);
    // RunMaxSize is an argument, so it finishes before PrintTargets starts and its results are
    // already in g_results when the goals are judged.
    PrintTargets(context, RunMaxSize(context, library));
    return 0;
}

// Measures one configuration per process, because the peak working set never goes down again and
// would carry over to the next one. Any mode other than "async" counts as synchronous, and any
// impl other than "spdlog" as zellog.
int RunFootprint(const BenchContext& context, const char* impl, const char* mode, int logs)
{
    bool async = strcmp(mode, "async") == 0;
    // Decided before zellog.dll is loaded, so that the library does not add to spdlog's memory and
    // handles.
    if (strcmp(impl, "spdlog") == 0) {
        SpdFootprint(context, async, logs);
        return 0;
    }
    ZellogLibrary library;
    if (!library.IsLoaded()) {
        Note("zellog.dll could not be loaded (error %lu)", GetLastError());
        // Unlike the suite, this run has nothing else to measure, so the missing library is its
        // exit status.
        return 1;
    }
    ZelFootprint(library, context, async, logs);
    return 0;
}

// Returns the exit status 2, so that main can end with it.
int Usage()
{
    fprintf(stderr, "usage: zellog_bench <folder> suite [--quick] [--reps N] [--only GROUP,...] [--impl NAME]\n"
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
    // BenchContext::Path simply joins folder and name, so without the backslash "C:\bench" and
    // "a.log" would become "C:\bencha.log".
    if (context.folder.empty() || context.folder.back() != '\\')
        context.folder += '\\';
    // The result is not looked at, because the call also fails when the folder already exists, as
    // on a second run.
    CreateDirectoryW(Widen(context.folder).c_str(), NULL);
    bool repsGiven = false;
    // Options start after the folder and the command. An argument that matches none is passed
    // over, which lets footprint's own arguments through; so is an option that lacks its value at
    // the end of the line.
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0) {
            context.quick = true;
        } else if (strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            // ++i takes the value along, so it is not read as an option itself. atoi gives 0 for
            // text that is no number, which is refused here: the cases and their medians need at
            // least one repetition.
            int reps = atoi(argv[++i]);
            if (reps <= 0)
                return Usage();
            context.reps = reps;
            repsGiven = true;
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            context.only = argv[++i];
        } else if (strcmp(argv[i], "--impl") == 0 && i + 1 < argc) {
            context.impl = argv[++i];
        }
    }
    // Decided after all options are read, so the order does not matter: --quick with --reps 7
    // gives 7 either way round, --quick alone gives 3.
    if (context.quick && !repsGiven)
        context.reps = 3;
    if (strcmp(argv[2], "suite") == 0)
        return RunSuite(context);
    // Needs the implementation, the mode and the number of logs after the command; with fewer
    // arguments it falls through to the usage text.
    if (strcmp(argv[2], "footprint") == 0 && argc >= 6)
        return RunFootprint(context, argv[3], argv[4], atoi(argv[5]));
    return Usage();
}
