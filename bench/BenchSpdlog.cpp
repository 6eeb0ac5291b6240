// The spdlog side of each case: the same records through the library most C++ teams
// would pick instead. Header-only; compiled into the benchmark alone.
#include "BenchCases.h"

#include <spdlog/async.h>
#include <spdlog/fmt/bin_to_hex.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/msvc_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <stdio.h>
#include <thread>

namespace {

// zellog's line without a timestamp: the level's name, the message, CR LF.
const char kPattern[] = "%l: %v";
const size_t kQueueSize = 8192;

typedef std::shared_ptr<spdlog::logger> Logger;

Logger FileLogger(const std::string& name, const std::string& path)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::debug);
    return logger;
}

Logger AsyncLogger(const std::string& name, const std::string& path,
                   const std::shared_ptr<spdlog::details::thread_pool>& pool)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    auto logger = std::make_shared<spdlog::async_logger>(name, sink, pool, spdlog::async_overflow_policy::block);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::debug);
    return logger;
}

std::shared_ptr<spdlog::details::thread_pool> Pool()
{
    return std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1);
}

void WriteRecords(const Logger& logger, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        logger->debug("record {} {}", i, "text");
}

double Elapsed(double start) { return NowSeconds() - start; }

void CheckLines(const BenchContext& context, const std::string& name, long expected)
{
    long lines = CountLines(context.Path(name));
    if (lines != expected)
        Note("%s holds %ld lines, expected %ld", name.c_str(), lines, expected);
}

} // namespace

Stats SpdFiltered(const BenchContext& context)
{
    try {
        Logger logger = FileLogger("filtered", context.Path("spd_filtered.log"));
        logger->set_level(spdlog::level::info);
        int calls = context.Scale(kFilteredCalls);
        return Repeat(context.reps, [&] {
            double start = NowSeconds();
            WriteRecords(logger, 0, calls);
            return Elapsed(start) * 1e9 / calls;
        });
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
        return Stats();
    }
}

Stats SpdSync(const BenchContext& context, bool flushEvery)
{
    std::string name = flushEvery ? "spd_sync_flush.log" : "spd_sync_buffered.log";
    int records = context.Scale(kSyncRecords);
    int written = 0;
    Stats stats;
    try {
        Logger logger = FileLogger("sync", context.Path(name));
        if (flushEvery)
            logger->flush_on(spdlog::level::trace);
        stats = Repeat(context.reps, [&] {
            double start = NowSeconds();
            WriteRecords(logger, written, records);
            double seconds = Elapsed(start);
            written += records;
            return seconds * 1e9 / records;
        });
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
        return Stats();
    }
    CheckLines(context, name, written);
    return stats;
}

Stats SpdAsyncCall(const BenchContext& context)
{
    int burst = context.Scale(kAsyncBurst);
    int written = 0;
    Stats stats;
    try {
        auto pool = Pool();
        Logger logger = AsyncLogger("async_call", context.Path("spd_async_call.log"), pool);
        WriteRecords(logger, written++, 1);
        Sleep(40);
        stats = Repeat(kAsyncBursts, [&] {
            double start = NowSeconds();
            WriteRecords(logger, written, burst);
            double seconds = Elapsed(start);
            written += burst;
            Sleep(40);
            return seconds * 1e9 / burst;
        });
        logger.reset();
        pool.reset(); // joins the worker after it has written the queue
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
        return Stats();
    }
    CheckLines(context, "spd_async_call.log", written);
    return stats;
}

Stats SpdAsyncTotal(const BenchContext& context)
{
    int records = context.Scale(kAsyncTotalRecords);
    int rep = 0;
    try {
        return Repeat(context.reps < 5 ? context.reps : 5, [&] {
            std::string name = "spd_async_total_" + std::to_string(rep++) + ".log";
            auto pool = Pool();
            Logger logger = AsyncLogger("async_total", context.Path(name), pool);
            double start = NowSeconds();
            WriteRecords(logger, 0, records);
            logger.reset();
            pool.reset(); // the last record is written and the file closed when this returns
            double seconds = Elapsed(start);
            CheckLines(context, name, records);
            return records / seconds;
        });
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
        return Stats();
    }
}

Stats SpdDebugger(const BenchContext& context)
{
    int records = context.Scale(kDebuggerRecords);
    auto sink = std::make_shared<spdlog::sinks::msvc_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("debugger", sink);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::debug);
    return Repeat(context.reps, [&] {
        double start = NowSeconds();
        WriteRecords(logger, 0, records);
        return records / Elapsed(start);
    });
}

Stats SpdHexDump(const BenchContext& context)
{
    std::vector<unsigned char> bytes = MakeCaptureBytes();
    try {
        Logger logger = FileLogger("hex", context.Path("spd_hex.log"));
        logger->flush_on(spdlog::level::trace);
        return Repeat(context.reps, [&] {
            double start = NowSeconds();
            logger->info("{:Xa}", spdlog::to_hex(bytes.begin(), bytes.end(), 16));
            return Elapsed(start) * 1e6;
        });
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
        return Stats();
    }
}

Stats SpdThreads(const BenchContext& context, bool async)
{
    int records = context.Scale(kThreadRecords);
    int rep = 0;
    try {
        return Repeat(context.reps < 5 ? context.reps : 5, [&] {
            std::string name =
                std::string("spd_threads_") + (async ? "async_" : "sync_") + std::to_string(rep++) + ".log";
            std::shared_ptr<spdlog::details::thread_pool> pool;
            Logger logger;
            if (async) {
                pool = Pool();
                logger = AsyncLogger("threads", context.Path(name), pool);
            } else {
                logger = FileLogger("threads", context.Path(name));
                logger->flush_on(spdlog::level::trace); // zellog's durability
            }
            std::atomic<bool> go(false);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreadCount; ++t) {
                threads.emplace_back([&, t] {
                    while (!go.load())
                        std::this_thread::yield();
                    WriteRecords(logger, t * records, records);
                });
            }
            double start = NowSeconds();
            go = true;
            for (auto& thread : threads)
                thread.join();
            logger.reset();
            pool.reset();
            double seconds = Elapsed(start);
            CheckLines(context, name, static_cast<long>(kThreadCount) * records);
            return kThreadCount * records / seconds;
        });
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
        return Stats();
    }
}

void SpdFootprint(const BenchContext& context, bool async, int logs)
{
    unsigned long handlesBefore = HandleCount();
    try {
        std::shared_ptr<spdlog::details::thread_pool> pool;
        if (async)
            pool = Pool(); // spdlog's way: all asynchronous loggers share one pool
        std::vector<Logger> open;
        for (int i = 0; i < logs; ++i) {
            std::string name = "spd_footprint_" + std::to_string(i) + ".log";
            open.push_back(async ? AsyncLogger(name, context.Path(name), pool)
                                 : FileLogger(name, context.Path(name)));
            WriteRecords(open.back(), 0, 10);
        }
        if (async)
            Sleep(100);
        char bench[64];
        snprintf(bench, sizeof(bench), "footprint_%s_%d", async ? "async" : "sync", logs);
        ReportValue(bench, "spdlog", "peak_ws_KiB", static_cast<double>(PeakWorkingSetKiB()));
        ReportValue(bench, "spdlog", "handles", HandleCount());
        ReportValue(bench, "spdlog", "handles_added", static_cast<double>(HandleCount()) - handlesBefore);
    } catch (const std::exception& error) {
        Note("spdlog: %s", error.what());
    }
}
