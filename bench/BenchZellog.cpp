// The zellog side of each case, driven through zellog.dll's public interface.
#include "BenchCases.h"

#include <atomic>
#include <stdio.h>
#include <string.h>

namespace {

const char kStandardFormat[] = "record %d %s";
const char kStandardText[] = "text";
// Longest wait for an asynchronous log's writer to bring its first record into the file.
const double kFileDeadlineSeconds = 120;

// Writes records numbered from up to from + count - 1 and returns how many calls gave anything but
// ZELLOG_S_OK; a failed call does not stop the loop. The callers pass the same from and count to
// LinesBytes, and the two must agree: the number is part of the text, so record 1000 makes a
// longer line than record 999 and a different numbering would shift the expected file size.
int WriteRecords(IZelLog* log, const Message& message, int from, int count)
{
    int failures = 0;
    const char* format = message.Format();
    const char* text = message.Text();
    for (int i = from; i < from + count; ++i)
        failures += log->Log(LOGLEVEL_DEBUG, format, i, text) != ZELLOG_S_OK;
    return failures;
}

// A case on one zellog log that stays open over all repetitions.
class ZelLogCase : public BenchCase {
public:
    ZelLogCase(ZellogSession& session, const BenchContext& context, const std::string& name, unsigned long flags)
        : m_session(session), m_context(context), m_name(name), m_flags(flags)
    {
    }
    // A derived case that needs a setting or a first record wraps this. On false the runner takes
    // no sample and does not call Finish, so a log opened before the failure stays with the
    // session.
    bool Start() override
    {
        m_log = m_session.OpenLog(m_name, m_flags);
        return m_log != NULL;
    }
    // Runs after the last sample, outside any timing. The order matters: the log is closed first,
    // so that what an asynchronous writer still holds is in the file when CheckFile reads it, and
    // the file is removed last.
    void Finish() override
    {
        m_session.CloseLog(m_log);
        if (m_failures)
            Note("zellog: %ld calls on %s failed", m_failures, m_name.c_str());
        if (m_lines >= 0)
            CheckFile(m_context.Path(m_name), m_lines, m_bytes);
        RemoveFile(m_context.Path(m_name));
    }

protected:
    ZellogSession& m_session;
    const BenchContext& m_context;
    std::string m_name;
    unsigned long m_flags;
    // Opened by Start and given back to the session by Finish; NULL before Start and after a
    // failed one, so Sample must not run then.
    IZelLog* m_log = NULL;
    long m_failures = 0;
    long m_lines = -1; // the lines and bytes the file must hold at the end; -1: not checked
    long long m_bytes = 0;
};

// Times calls that the log's level turns away. The level itself is not set here: CallLogSlot
// counts every result other than ZELLOG_S_FILTERED as a failure, so a session that lets timing
// records through shows up as failed calls.
class ZelFilteredCase : public ZelLogCase {
public:
    ZelFilteredCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "zel_filtered.log", 0), m_calls(context.Scale(kFilteredCalls))
    {
        // Zero rather than -1 turns the check in Finish on: the log must end with no lines and no
        // bytes, so a record that got past the filter is noticed.
        m_lines = 0;
    }
    Figures Sample() override
    {
        // The count comes from NanosecondsPerCall, which decides how the m_calls calls are made;
        // the lambda only has to make as many as it is asked for and collect the failures.
        return One(NanosecondsPerCall(m_calls, [this](int count) { m_failures += CallLogSlot(m_log, count); }));
    }

private:
    int m_calls;
};

// One log takes the records of all repetitions, so the file keeps growing and the record numbers
// run on from one repetition to the next. m_lines is both the next record's number and the count
// of lines expected at the end.
class ZelSyncCase : public ZelLogCase {
public:
    ZelSyncCase(ZellogSession& session, const BenchContext& context, const Message& message, int records,
                const std::string& name, const Settings& configureFirst)
        : ZelLogCase(session, context, name, 0), m_message(message), m_records(records),
          m_configureFirst(configureFirst)
    {
        m_lines = 0;
    }
    bool Start() override
    {
        // Configure comes before the log is opened, so that this case's log is opened under the
        // settings. A case on the same session that must stay without them has to be started
        // earlier.
        if (!m_configureFirst.empty() && !m_session.Configure(m_configureFirst))
            return false;
        return ZelLogCase::Start();
    }
    Figures Sample() override
    {
        // With 5000 records a repetition, the first writes 0 to 4999 and the second starts at
        // 5000.
        int from = static_cast<int>(m_lines);
        double start = NowSeconds();
        m_failures += WriteRecords(m_log, m_message, from, m_records);
        double seconds = Elapsed(start);
        m_lines += m_records;
        // Worked out after the clock has been read, so the bookkeeping costs the figure nothing.
        // It uses from, the number before m_lines moved on.
        m_bytes += m_message.LinesBytes(from, m_records);
        // Seconds to nanoseconds per record: 0.01 s for 5000 records gives 2000.
        return One(seconds * 1e9 / m_records);
    }

private:
    Message m_message;
    int m_records;
    Settings m_configureFirst;
};

// A burst of records into an asynchronous log: the time the calls take, and the time
// until every byte of the burst is in the file. Between bursts the writer is at rest.
class ZelAsyncBurstCase : public ZelLogCase {
public:
    ZelAsyncBurstCase(ZellogSession& session, const BenchContext& context, const Message& message, int burst,
                      const std::string& name)
        : ZelLogCase(session, context, name, LOGOPEN_ASYNC), m_message(message), m_burst(burst)
    {
    }
    bool Start() override
    {
        if (!ZelLogCase::Start())
            return false;
        // One record first: the file exists and the channel's buffer is set up.
        m_failures += WriteRecords(m_log, m_message, 0, 1);
        // Record 0 is written, so the first burst begins at number 1, and both totals already
        // include that line when the burst's target size is computed.
        m_lines = 1;
        m_bytes = m_message.LinesBytes(0, 1);
        if (!WaitForFileBytes(m_context.Path(m_name), m_bytes, kFileDeadlineSeconds)) {
            Note("zellog: %s never received its first record", m_name.c_str());
            return false;
        }
        return true;
    }
    Figures Sample() override
    {
        int from = static_cast<int>(m_lines);
        // The size the file must reach, from everything written earlier plus this burst. It is
        // computed before the clock starts, because BurstFigures needs it as soon as the calls are
        // done.
        long long bytes = m_bytes + m_message.LinesBytes(from, m_burst);
        double start = NowSeconds();
        m_failures += WriteRecords(m_log, m_message, from, m_burst);
        // Read straight after the last call, before any waiting, so it holds the caller's share
        // alone; start is handed on as well for the span that ends when the bytes are in the file.
        double calls = Elapsed(start);
        m_lines += m_burst;
        m_bytes = bytes;
        return BurstFigures(m_context.Path(m_name), bytes, m_burst, start, calls);
    }

private:
    Message m_message;
    int m_burst;
};

// The same bursts, each repetition into a log of its own, all opened at the start: every
// repetition has a writer thread of its own, so that where the system places the writer
// beside its producer (one processor, a shared cache, far apart), which moves an
// asynchronous record's cost by a third, is drawn again for each repetition rather than
// once for the whole case.
class ZelAsyncBurstPoolCase : public BenchCase {
public:
    ZelAsyncBurstPoolCase(ZellogSession& session, const BenchContext& context, const Message& message, int burst,
                          const std::string& name, const Settings& configureFirst)
        : m_session(session), m_context(context), m_message(message), m_burst(burst), m_name(name),
          m_configureFirst(configureFirst)
    {
    }
    bool Start() override
    {
        if (!m_configureFirst.empty() && !m_session.Configure(m_configureFirst))
            return false;
        // One log per repetition, all opened here, so no opening falls into a sample. A failure on
        // any of them ends the whole case.
        for (int rep = 0; rep < m_context.reps; ++rep) {
            std::string name = m_name + "_" + std::to_string(rep) + ".log";
            IZelLog* log = m_session.OpenLog(name, LOGOPEN_ASYNC);
            if (!log)
                return false;
            m_logs.push_back(log);
            m_names.push_back(name);
            // Checks that the setting took effect. Without a journal beside the log, the case
            // would time an ordinary asynchronous log and report it under the journal's name.
            if (m_configureFirst.count("LogCrashJournal") && !AnyFileMatches(m_context.Path(name + ".zjournal"))) {
                Note("zellog: %s has no crash journal", name.c_str());
                return false;
            }
            // One record first: the file exists and the channel is set up.
            m_failures += WriteRecords(log, m_message, 0, 1);
            if (!WaitForFileBytes(m_context.Path(name), m_message.LinesBytes(0, 1), kFileDeadlineSeconds))
                return false;
        }
        return true;
    }
    Figures Sample() override
    {
        // Each sample takes the next log. The case is built for at most reps samples: a further
        // one would wrap round to a log that already holds its burst, and the size computed below
        // would be too small.
        size_t rep = m_next++ % m_logs.size();
        // Every log holds record 0 from Start and then records 1 to m_burst; for a burst of 500
        // that is 501 lines, the same in each log.
        long long bytes = m_message.LinesBytes(0, 1 + m_burst);
        double start = NowSeconds();
        m_failures += WriteRecords(m_logs[rep], m_message, 1, m_burst);
        double calls = Elapsed(start);
        return BurstFigures(m_context.Path(m_names[rep]), bytes, m_burst, start, calls);
    }
    void Finish() override
    {
        for (size_t i = 0; i < m_logs.size(); ++i) {
            m_session.CloseLog(m_logs[i]);
            // A log that had no turn holds only its first record, so the full count is checked
            // just for those that a sample has used.
            if (i < m_next)
                CheckFile(m_context.Path(m_names[i]), 1 + m_burst, m_message.LinesBytes(0, 1 + m_burst));
            RemoveFile(m_context.Path(m_names[i]));
        }
        if (m_failures)
            Note("zellog: %ld calls on %s_* failed", m_failures, m_name.c_str());
    }

private:
    ZellogSession& m_session;
    const BenchContext& m_context;
    Message m_message;
    int m_burst;
    std::string m_name;
    Settings m_configureFirst;
    std::vector<IZelLog*> m_logs;
    std::vector<std::string> m_names;
    size_t m_next = 0;
    long m_failures = 0;
};

// Times one whole dump, from BeginBinary to EndBinary, into a synchronous log that stays open. The
// file therefore gains one dump per repetition, and its lines are counted at the end instead of
// going through the base's check.
class ZelHexCase : public ZelLogCase {
public:
    ZelHexCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "zel_hex.log", 0), m_bytes(MakeCaptureBytes())
    {
    }
    Figures Sample() override
    {
        double start = NowSeconds();
        ZelCaptureHandle capture = 0;
        // Without a capture handle there is nothing to dump. The empty figures are returned with
        // no line count added, so m_dumpLines covers completed dumps only.
        if (m_log->BeginBinary("capture", LOGDUMP_HEX, &capture) != ZELLOG_S_OK)
            return Figures();
        m_failures += m_log->LogBinary(LOGLEVEL_BINARY, capture, m_bytes.data(), kCaptureBytes, false) != 0;
        m_failures += m_log->EndBinary(capture) != ZELLOG_S_OK;
        double seconds = Elapsed(start);
        // The start text, the name, a line per 16 bytes and the end text.
        m_dumpLines += 2 + 1 + static_cast<long>(kCaptureBytes / 16) + 1;
        // Microseconds per dump, not per line or byte.
        return One(seconds * 1e6);
    }
    void Finish() override
    {
        // Counted before the base's Finish, which removes the file.
        long lines = CountLines(m_context.Path(m_name));
        ZelLogCase::Finish();
        if (lines != m_dumpLines)
            Note("%s holds %ld lines, expected %ld", m_name.c_str(), lines, m_dumpLines);
    }

private:
    // Hides the base's m_bytes, which is a byte count. The base's Finish still reads its own, but
    // m_lines stays -1 here, so that check is skipped.
    std::vector<unsigned char> m_bytes;
    // Grows by four lines plus one per 16 bytes with each dump: a capture of 65536 bytes adds 4096
    // + 4 = 4100.
    long m_dumpLines = 0;
};

// Fresh logs for every repetition, one shared by all threads or one per thread, timed
// from the threads' start until every log is given back: for an asynchronous log that
// is when its writer thread's final drain has put everything in the file.
class ZelThreadsCase : public BenchCase {
public:
    ZelThreadsCase(ZellogSession& session, const BenchContext& context, bool async, bool shared, int threads,
                   int totalRecords)
        : m_session(session), m_context(context), m_async(async), m_shared(shared), m_threads(threads),
          m_perThread(totalRecords / threads)
    {
        // Gives names such as zel_threads_async_one_8_0_0.log, the last two numbers being the
        // repetition and the log. Mode, sharing and thread count are all in it because the cases
        // of a group are open side by side in one folder.
        char prefix[64];
        snprintf(prefix, sizeof(prefix), "zel_threads_%s_%s_%d_", async ? "async" : "sync", shared ? "one" : "each",
                 threads);
        m_prefix = prefix;
    }
    Figures Sample() override
    {
        // With a shared log every thread uses logs[0]; otherwise thread t uses logs[t].
        int logCount = m_shared ? 1 : m_threads;
        std::vector<IZelLog*> logs;
        std::vector<std::string> names;
        for (int i = 0; i < logCount; ++i) {
            names.push_back(m_prefix + std::to_string(m_rep) + "_" + std::to_string(i) + ".log");
            logs.push_back(m_session.OpenLog(names.back(), m_async ? LOGOPEN_ASYNC : 0));
            if (!logs.back()) {
                // The last entry is the NULL just returned, so it is dropped before the logs that
                // did open are closed.
                logs.pop_back();
                for (IZelLog* log : logs)
                    m_session.CloseLog(log);
                return Figures();
            }
        }
        ++m_rep;
        // Added to by all the threads at once, hence atomic; each thread adds its total once,
        // after its records, so the counter does not disturb the timing.
        std::atomic<int> failures(0);
        // The first function runs on each thread, the second gives the logs back inside the timed
        // span. Thread t numbers its records from t * m_perThread: with 4 threads and 10000 each,
        // thread 2 writes 20000 to 29999, so no number occurs twice.
        double seconds = TimeThreads(
            m_threads,
            [&](int t) {
                failures += WriteRecords(logs[m_shared ? 0 : t], Message::Standard(), t * m_perThread, m_perThread);
            },
            [&] {
                for (IZelLog* log : logs)
                    m_session.CloseLog(log);
            });
        if (failures)
            Note("zellog: %d records on %s failed", failures.load(), names[0].c_str());
        // Only now are the logs closed and the files complete. The names are those of this
        // repetition alone, and the files go before the next one opens new logs.
        CheckThreadFiles(m_context, names, m_threads, m_perThread);
        for (const std::string& name : names)
            RemoveFile(m_context.Path(name));
        // Uses the records really written: the division in the constructor drops a remainder, so
        // 100 records over 8 threads are 12 each and 96 in all.
        return One(m_threads * m_perThread / seconds);
    }

private:
    ZellogSession& m_session;
    const BenchContext& m_context;
    bool m_async;
    bool m_shared;
    int m_threads;
    int m_perThread;
    std::string m_prefix;
    int m_rep = 0;
};

// Meant for a session with file output off and debugger output on; the case itself does not set
// that. m_lines stays -1, so the file is not checked.
class ZelDebuggerCase : public ZelLogCase {
public:
    ZelDebuggerCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "zel_debugger.log", 0), m_records(context.Scale(kDebuggerRecords))
    {
    }
    Figures Sample() override
    {
        double start = NowSeconds();
        m_failures += WriteRecords(m_log, Message::Standard(), 0, m_records);
        return One(m_records / Elapsed(start));
    }

private:
    int m_records;
};

} // namespace

// Out of line, and in a file apart from the floor's log, so that both filtered cases
// make exactly the same calls and neither can be devirtualised.
__attribute__((noinline)) long CallLogSlot(IZelLog* log, int calls)
{
    // ZELLOG_S_OK counts as a failure too: it would mean that the record was written and that the
    // figure is not the cost of a filtered call.
    long failures = 0;
    for (int i = 0; i < calls; ++i)
        failures += log->Log(LOGLEVEL_TIMING, kStandardFormat, i, kStandardText) != ZELLOG_S_FILTERED;
    return failures;
}

// The factories below are the way into the classes above, which are local to this file. The caller
// owns the case; session and context are kept by reference and must outlive it.
CasePtr ZelFiltered(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelFilteredCase(session, context));
}

CasePtr ZelSync(ZellogSession& session, const BenchContext& context, const Message& message, int records,
                const std::string& name, const Settings& configureFirst)
{
    return CasePtr(new ZelSyncCase(session, context, message, records, name, configureFirst));
}

CasePtr ZelAsyncBurst(ZellogSession& session, const BenchContext& context, const Message& message, int burst,
                      const std::string& name)
{
    return CasePtr(new ZelAsyncBurstCase(session, context, message, burst, name));
}

CasePtr ZelAsyncBurstPool(ZellogSession& session, const BenchContext& context, const Message& message, int burst,
                          const std::string& name, const Settings& configureFirst)
{
    return CasePtr(new ZelAsyncBurstPoolCase(session, context, message, burst, name, configureFirst));
}

CasePtr ZelThreads(ZellogSession& session, const BenchContext& context, bool async, bool shared, int threads,
                   int totalRecords)
{
    return CasePtr(new ZelThreadsCase(session, context, async, shared, threads, totalRecords));
}

CasePtr ZelDebugger(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelDebuggerCase(session, context));
}

CasePtr ZelHexDump(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelHexCase(session, context));
}

// Opens the given number of logs and reads the process's figures while all are open. If one cannot
// be opened nothing is printed, since the figures would belong to a smaller number.
void ZelFootprint(const ZellogLibrary& library, const BenchContext& context, bool async, int logs)
{
    ZellogSession session(library, context, true, false);
    // Taken after the library and the manager are up, so that handles_added counts what the logs
    // alone bring.
    unsigned long handlesBefore = HandleCount();
    std::vector<IZelLog*> open;
    for (int i = 0; i < logs; ++i) {
        IZelLog* log = session.OpenLog("footprint_" + std::to_string(i) + ".log", async ? LOGOPEN_ASYNC : 0);
        if (!log)
            return;
        // A few records each, so that the logs are measured in use and not merely opened.
        WriteRecords(log, Message::Standard(), 0, 10);
        open.push_back(log);
    }
    if (async)
        Sleep(100); // every writer thread has drained once
    char bench[64];
    snprintf(bench, sizeof(bench), "footprint_%s_%d", async ? "async" : "sync", logs);
    ReportValue(bench, "zellog", "peak_ws_KiB", static_cast<double>(PeakWorkingSetKiB()));
    ReportValue(bench, "zellog", "handles", HandleCount());
    // The cast makes the subtraction one of doubles: 98 handles after 100 give -2, where unsigned
    // values would wrap round.
    ReportValue(bench, "zellog", "handles_added", static_cast<double>(HandleCount()) - handlesBefore);
    for (IZelLog* log : open)
        session.CloseLog(log);
}

// Finds out by trial whether the loaded build honours LogMaxSizeKB: it writes well past a 1 KB
// limit and looks for a backup file.
bool ZelRotatesBySize(const ZellogLibrary& library, const BenchContext& context)
{
    const char name[] = "maxsize_probe.log";
    // A backup left by an earlier run would otherwise be taken for a rotation of this build.
    RemoveFilesStartingWith(context, "maxsize_probe");
    bool rotated = false;
    {
        Settings settings;
        settings["LogMaxSizeKB"] = "1";
        ZellogSession session(library, context, true, false, settings);
        IZelLog* log = session.OpenLog(name, 0);
        if (!log)
            return false;
        Message message = Message::Standard();
        WriteRecords(log, message, 0, 200); // about 5 KiB
        session.CloseLog(log);
        // Looked up after the log is closed but inside the block; the files are removed after it,
        // once the session has ended.
        rotated = AnyFileMatches(context.Path("maxsize_probe*.bk*"));
    }
    RemoveFilesStartingWith(context, "maxsize_probe");
    return rotated;
}
