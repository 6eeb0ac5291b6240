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

namespace {

// spdlog reports failures by exceptions; a case that meets one stops with a note.
class SpdCase : public BenchCase {
public:
    explicit SpdCase(const BenchContext& context) : m_context(context) {}
    bool Start() override
    {
        try {
            return Open();
        } catch (const std::exception& error) {
            Note("spdlog: %s", error.what());
            return false;
        }
    }
    double Sample() override
    {
        try {
            return Measure();
        } catch (const std::exception& error) {
            Note("spdlog: %s", error.what());
            return -1;
        }
    }

protected:
    virtual bool Open() = 0;
    virtual double Measure() = 0;

    const BenchContext& m_context;
};

class SpdFilteredCase : public SpdCase {
public:
    using SpdCase::SpdCase;
    bool Open() override
    {
        m_logger = FileLogger("filtered", m_context.Path("spd_filtered.log"));
        m_logger->set_level(spdlog::level::info);
        m_calls = m_context.Scale(kFilteredCalls);
        return true;
    }
    double Measure() override
    {
        double start = NowSeconds();
        WriteRecords(m_logger, 0, m_calls);
        return Elapsed(start) * 1e9 / m_calls;
    }

private:
    Logger m_logger;
    int m_calls = 0;
};

class SpdSyncCase : public SpdCase {
public:
    SpdSyncCase(const BenchContext& context, bool flushEvery)
        : SpdCase(context), m_flushEvery(flushEvery), m_name(flushEvery ? "spd_sync_flush.log" : "spd_sync_buffered.log")
    {
    }
    bool Open() override
    {
        m_logger = FileLogger("sync", m_context.Path(m_name));
        if (m_flushEvery)
            m_logger->flush_on(spdlog::level::trace);
        m_records = m_context.Scale(kSyncRecords);
        return true;
    }
    double Measure() override
    {
        double start = NowSeconds();
        WriteRecords(m_logger, m_written, m_records);
        double seconds = Elapsed(start);
        m_written += m_records;
        return seconds * 1e9 / m_records;
    }
    void Finish() override
    {
        m_logger.reset();
        CheckLines(m_context, m_name, m_written);
    }

private:
    bool m_flushEvery;
    std::string m_name;
    Logger m_logger;
    int m_records = 0;
    int m_written = 0;
};

class SpdAsyncCallCase : public SpdCase {
public:
    using SpdCase::SpdCase;
    bool Open() override
    {
        m_pool = Pool();
        m_logger = AsyncLogger("async_call", m_context.Path("spd_async_call.log"), m_pool);
        m_burst = m_context.Scale(kAsyncBurst);
        WriteRecords(m_logger, m_written++, 1);
        Sleep(40);
        return true;
    }
    double Measure() override
    {
        double start = NowSeconds();
        WriteRecords(m_logger, m_written, m_burst);
        double seconds = Elapsed(start);
        m_written += m_burst;
        Sleep(40);
        return seconds * 1e9 / m_burst;
    }
    void Finish() override
    {
        m_logger.reset();
        m_pool.reset(); // joins the worker after it has written the queue
        CheckLines(m_context, "spd_async_call.log", m_written);
    }

private:
    std::shared_ptr<spdlog::details::thread_pool> m_pool;
    Logger m_logger;
    int m_burst = 0;
    int m_written = 0;
};

// A fresh logger (and pool) for every repetition, timed until everything is in the file.
class SpdFreshLoggerCase : public SpdCase {
public:
    SpdFreshLoggerCase(const BenchContext& context, const char* prefix, bool async, int threads, int records)
        : SpdCase(context), m_prefix(prefix), m_async(async), m_threads(threads), m_records(records)
    {
    }
    bool Open() override { return true; }
    double Measure() override
    {
        std::string name = std::string(m_prefix) + "_" + std::to_string(m_rep++) + ".log";
        std::shared_ptr<spdlog::details::thread_pool> pool;
        Logger logger;
        if (m_async) {
            pool = Pool();
            logger = AsyncLogger(m_prefix, m_context.Path(name), pool);
        } else {
            logger = FileLogger(m_prefix, m_context.Path(name));
            logger->flush_on(spdlog::level::trace); // zellog's durability
        }
        std::atomic<bool> go(false);
        std::vector<std::thread> threads;
        for (int t = 0; t < m_threads; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                WriteRecords(logger, t * m_records, m_records);
            });
        }
        double start = NowSeconds();
        go = true;
        for (auto& thread : threads)
            thread.join();
        logger.reset();
        pool.reset(); // the last record is written and the file closed when this returns
        double seconds = Elapsed(start);
        CheckLines(m_context, name, static_cast<long>(m_threads) * m_records);
        return m_threads * m_records / seconds;
    }

private:
    const char* m_prefix;
    bool m_async;
    int m_threads;
    int m_records;
    int m_rep = 0;
};

class SpdDebuggerCase : public SpdCase {
public:
    using SpdCase::SpdCase;
    bool Open() override
    {
        auto sink = std::make_shared<spdlog::sinks::msvc_sink_mt>();
        m_logger = std::make_shared<spdlog::logger>("debugger", sink);
        m_logger->set_pattern(kPattern);
        m_logger->set_level(spdlog::level::debug);
        m_records = m_context.Scale(kDebuggerRecords);
        return true;
    }
    double Measure() override
    {
        double start = NowSeconds();
        WriteRecords(m_logger, 0, m_records);
        return m_records / Elapsed(start);
    }

private:
    Logger m_logger;
    int m_records = 0;
};

class SpdHexCase : public SpdCase {
public:
    using SpdCase::SpdCase;
    bool Open() override
    {
        m_bytes = MakeCaptureBytes();
        m_logger = FileLogger("hex", m_context.Path("spd_hex.log"));
        m_logger->flush_on(spdlog::level::trace);
        return true;
    }
    double Measure() override
    {
        double start = NowSeconds();
        m_logger->info("{:Xa}", spdlog::to_hex(m_bytes.begin(), m_bytes.end(), 16));
        return Elapsed(start) * 1e6;
    }

private:
    std::vector<unsigned char> m_bytes;
    Logger m_logger;
};

} // namespace

CasePtr SpdFiltered(const BenchContext& context)
{
    return CasePtr(new SpdFilteredCase(context));
}

CasePtr SpdSync(const BenchContext& context, bool flushEvery)
{
    return CasePtr(new SpdSyncCase(context, flushEvery));
}

CasePtr SpdAsyncCall(const BenchContext& context)
{
    return CasePtr(new SpdAsyncCallCase(context));
}

CasePtr SpdAsyncTotal(const BenchContext& context)
{
    return CasePtr(new SpdFreshLoggerCase(context, "spd_async_total", true, 1, context.Scale(kAsyncTotalRecords)));
}

CasePtr SpdDebugger(const BenchContext& context)
{
    return CasePtr(new SpdDebuggerCase(context));
}

CasePtr SpdHexDump(const BenchContext& context)
{
    return CasePtr(new SpdHexCase(context));
}

CasePtr SpdThreads(const BenchContext& context, bool async)
{
    return CasePtr(new SpdFreshLoggerCase(context, async ? "spd_threads_async" : "spd_threads_sync", async,
                                          kThreadCount, context.Scale(kThreadRecords)));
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
