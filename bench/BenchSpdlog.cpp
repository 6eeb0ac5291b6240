// The spdlog side of each case: the same records through the library most C++ teams
// would pick instead. Header-only; compiled into the benchmark alone.
#include "BenchCases.h"

#include <spdlog/async.h>
#include <spdlog/fmt/bin_to_hex.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/msvc_sink.h>
#include <spdlog/spdlog.h>

#include <stdio.h>

namespace {

// zellog's line without a timestamp: the level's name, the message, CR LF.
const char kPattern[] = "%l: %v";
const double kFileDeadlineSeconds = 120;

typedef std::shared_ptr<spdlog::logger> Logger;
typedef std::shared_ptr<spdlog::details::thread_pool> Pool;

// spdlog's file sink. As shipped it empties the file and then opens it in append mode
// ("ab"), which makes the C runtime move to the end of the file before every write it
// hands to the system. kSpdTruncate reopens the sink's stream in "wb" right after, so
// the sink's code is spdlog's own and only the mode differs.
std::shared_ptr<spdlog::sinks::basic_file_sink_mt> FileSink(const std::string& path, SpdFileMode mode)
{
    spdlog::file_event_handlers handlers;
    if (mode == kSpdTruncate) {
        handlers.after_open = [](const spdlog::filename_t& name, std::FILE* file) {
            if (!freopen(name.c_str(), "wb", file)) {
                // The stream is closed now and spdlog would close it again: stop here.
                fprintf(stderr, "spdlog: %s could not be reopened\n", name.c_str());
                ExitProcess(3);
            }
        };
    }
    return std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true, handlers);
}

Logger Configured(const Logger& logger)
{
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::debug);
    return logger;
}

Logger FileLogger(const std::string& name, const std::string& path, SpdFileMode mode)
{
    return Configured(std::make_shared<spdlog::logger>(name, FileSink(path, mode)));
}

// With the blocking overflow policy, as zellog's writer blocks when its channel is full:
// no record is dropped on either side.
Logger AsyncLogger(const std::string& name, const std::string& path, const Pool& pool)
{
    return Configured(std::make_shared<spdlog::async_logger>(name, FileSink(path, kSpdTruncate), pool,
                                                             spdlog::async_overflow_policy::block));
}

// spdlog's default pool: one worker thread and a queue of kSpdQueueRecords records.
Pool NewPool()
{
    return std::make_shared<spdlog::details::thread_pool>(kSpdQueueRecords, 1);
}

void WriteRecords(const Logger& logger, const Message& message, int from, int count)
{
    const char* text = message.Text();
    if (message.Sized()) {
        for (int i = from; i < from + count; ++i)
            logger->debug("{:08d} {}", i, text);
    } else {
        for (int i = from; i < from + count; ++i)
            logger->debug("record {} {}", i, text);
    }
}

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
    Figures Sample() override
    {
        try {
            return Measure();
        } catch (const std::exception& error) {
            Note("spdlog: %s", error.what());
            return Figures();
        }
    }

protected:
    virtual bool Open() = 0;
    virtual Figures Measure() = 0;

    const BenchContext& m_context;
};

class SpdFilteredCase : public SpdCase {
public:
    using SpdCase::SpdCase;
    bool Open() override
    {
        m_logger = FileLogger("filtered", m_context.Path("spd_filtered.log"), kSpdTruncate);
        m_logger->set_level(spdlog::level::info);
        m_calls = m_context.Scale(kFilteredCalls);
        return true;
    }
    Figures Measure() override
    {
        return One(NanosecondsPerCall(m_calls, [this](int count) { WriteRecords(m_logger, Message::Standard(), 0, count); }));
    }
    void Finish() override
    {
        m_logger.reset();
        RemoveFile(m_context.Path("spd_filtered.log"));
    }

private:
    Logger m_logger;
    int m_calls = 0;
};

class SpdSyncCase : public SpdCase {
public:
    SpdSyncCase(const BenchContext& context, const Message& message, int records, SpdFileMode mode, bool flushEvery,
                const std::string& name)
        : SpdCase(context), m_message(message), m_records(records), m_mode(mode), m_flushEvery(flushEvery),
          m_name(name)
    {
    }
    bool Open() override
    {
        m_logger = FileLogger(m_name, m_context.Path(m_name), m_mode);
        if (m_flushEvery)
            m_logger->flush_on(spdlog::level::trace);
        return true;
    }
    Figures Measure() override
    {
        double start = NowSeconds();
        WriteRecords(m_logger, m_message, m_written, m_records);
        double seconds = Elapsed(start);
        m_bytes += m_message.LinesBytes(m_written, m_records);
        m_written += m_records;
        return One(seconds * 1e9 / m_records);
    }
    void Finish() override
    {
        m_logger.reset();
        CheckFile(m_context.Path(m_name), m_written, m_bytes);
        RemoveFile(m_context.Path(m_name));
    }

private:
    Message m_message;
    int m_records;
    SpdFileMode m_mode;
    bool m_flushEvery;
    std::string m_name;
    Logger m_logger;
    int m_written = 0;
    long long m_bytes = 0;
};

// A burst into the asynchronous logger: the time the calls take, and the time until a
// flush that follows the burst has brought every byte into the file.
class SpdAsyncBurstCase : public SpdCase {
public:
    SpdAsyncBurstCase(const BenchContext& context, const Message& message, int burst, const std::string& name)
        : SpdCase(context), m_message(message), m_burst(burst), m_name(name)
    {
    }
    bool Open() override
    {
        m_pool = NewPool();
        m_logger = AsyncLogger(m_name, m_context.Path(m_name), m_pool);
        WriteRecords(m_logger, m_message, 0, 1);
        m_written = 1;
        m_bytes = m_message.LinesBytes(0, 1);
        m_logger->flush();
        return WaitForFileBytes(m_context.Path(m_name), m_bytes, kFileDeadlineSeconds);
    }
    Figures Measure() override
    {
        long long bytes = m_bytes + m_message.LinesBytes(m_written, m_burst);
        double start = NowSeconds();
        WriteRecords(m_logger, m_message, m_written, m_burst);
        double calls = Elapsed(start);
        m_logger->flush();
        m_written += m_burst;
        m_bytes = bytes;
        return BurstFigures(m_context.Path(m_name), bytes, m_burst, start, calls);
    }
    void Finish() override
    {
        m_logger.reset();
        m_pool.reset(); // joins the worker after it has written the queue
        CheckFile(m_context.Path(m_name), m_written, m_bytes);
        RemoveFile(m_context.Path(m_name));
    }

private:
    Message m_message;
    int m_burst;
    std::string m_name;
    Pool m_pool;
    Logger m_logger;
    int m_written = 0;
    long long m_bytes = 0;
};

// Fresh loggers (and pool) for every repetition, one shared by all threads or one per
// thread, timed until everything is in the files and they are closed. A synchronous
// logger flushes every record, as zellog hands each record to the system before its
// call returns; asynchronous loggers share one pool, spdlog's way.
class SpdThreadsCase : public SpdCase {
public:
    SpdThreadsCase(const BenchContext& context, bool async, bool shared, int threads, int totalRecords)
        : SpdCase(context), m_async(async), m_shared(shared), m_threads(threads), m_perThread(totalRecords / threads)
    {
        char prefix[64];
        snprintf(prefix, sizeof(prefix), "spd_threads_%s_%s_%d_", async ? "async" : "sync", shared ? "one" : "each",
                 threads);
        m_prefix = prefix;
    }
    bool Open() override { return true; }
    Figures Measure() override
    {
        Pool pool;
        if (m_async)
            pool = NewPool();
        std::vector<Logger> loggers;
        std::vector<std::string> names;
        for (int i = 0; i < (m_shared ? 1 : m_threads); ++i) {
            names.push_back(m_prefix + std::to_string(m_rep) + "_" + std::to_string(i) + ".log");
            if (m_async) {
                loggers.push_back(AsyncLogger(names.back(), m_context.Path(names.back()), pool));
            } else {
                loggers.push_back(FileLogger(names.back(), m_context.Path(names.back()), kSpdTruncate));
                loggers.back()->flush_on(spdlog::level::trace);
            }
        }
        ++m_rep;
        double seconds = TimeThreads(
            m_threads,
            [&](int t) {
                WriteRecords(loggers[m_shared ? 0 : t], Message::Standard(), t * m_perThread, m_perThread);
            },
            [&] {
                loggers.clear();
                pool.reset(); // the last record is written and the files closed when this returns
            });
        CheckThreadFiles(m_context, names, m_threads, m_perThread);
        for (const std::string& name : names)
            RemoveFile(m_context.Path(name));
        return One(m_threads * m_perThread / seconds);
    }

private:
    bool m_async;
    bool m_shared;
    int m_threads;
    int m_perThread;
    std::string m_prefix;
    int m_rep = 0;
};

class SpdDebuggerCase : public SpdCase {
public:
    using SpdCase::SpdCase;
    bool Open() override
    {
        auto sink = std::make_shared<spdlog::sinks::msvc_sink_mt>();
        m_logger = Configured(std::make_shared<spdlog::logger>("debugger", sink));
        m_records = m_context.Scale(kDebuggerRecords);
        return true;
    }
    Figures Measure() override
    {
        double start = NowSeconds();
        WriteRecords(m_logger, Message::Standard(), 0, m_records);
        return One(m_records / Elapsed(start));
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
        m_logger = FileLogger("hex", m_context.Path("spd_hex.log"), kSpdTruncate);
        m_logger->flush_on(spdlog::level::trace);
        return true;
    }
    Figures Measure() override
    {
        double start = NowSeconds();
        m_logger->info("{:Xa}", spdlog::to_hex(m_bytes.begin(), m_bytes.end(), 16));
        return One(Elapsed(start) * 1e6);
    }
    void Finish() override
    {
        m_logger.reset();
        RemoveFile(m_context.Path("spd_hex.log"));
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

CasePtr SpdSync(const BenchContext& context, const Message& message, int records, SpdFileMode mode, bool flushEvery,
                const std::string& name)
{
    return CasePtr(new SpdSyncCase(context, message, records, mode, flushEvery, name));
}

CasePtr SpdAsyncBurst(const BenchContext& context, const Message& message, int burst, const std::string& name)
{
    return CasePtr(new SpdAsyncBurstCase(context, message, burst, name));
}

CasePtr SpdThreads(const BenchContext& context, bool async, bool shared, int threads, int totalRecords)
{
    return CasePtr(new SpdThreadsCase(context, async, shared, threads, totalRecords));
}

CasePtr SpdDebugger(const BenchContext& context)
{
    return CasePtr(new SpdDebuggerCase(context));
}

CasePtr SpdHexDump(const BenchContext& context)
{
    return CasePtr(new SpdHexCase(context));
}

void SpdFootprint(const BenchContext& context, bool async, int logs)
{
    unsigned long handlesBefore = HandleCount();
    try {
        Pool pool;
        if (async)
            pool = NewPool(); // spdlog's way: all asynchronous loggers share one pool
        std::vector<Logger> open;
        for (int i = 0; i < logs; ++i) {
            std::string name = "spd_footprint_" + std::to_string(i) + ".log";
            open.push_back(async ? AsyncLogger(name, context.Path(name), pool)
                                 : FileLogger(name, context.Path(name), kSpdTruncate));
            WriteRecords(open.back(), Message::Standard(), 0, 10);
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
