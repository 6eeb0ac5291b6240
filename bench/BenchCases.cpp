// The zellog side of each case, driven through zellog.dll's public interface, and the raw
// system-call baselines.
#include "BenchCases.h"

#include <atomic>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <thread>

namespace {

const char kFormat[] = "record %d %s";
const char kText[] = "text";

// msvcrt's bounded formatting, as zellog formats its messages.
int FormatText(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, size - 1, format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    return n < 0 ? static_cast<int>(strlen(buffer)) : n;
}

double Elapsed(double start) { return NowSeconds() - start; }

void CheckLines(const BenchContext& context, const char* name, long expected)
{
    long lines = CountLines(context.Path(name));
    if (lines != expected)
        Note("%s holds %ld lines, expected %ld", name, lines, expected);
}

int WriteRecords(IZelLog* log, int from, int count)
{
    int failures = 0;
    for (int i = from; i < from + count; ++i)
        failures += log->Log(LOGLEVEL_DEBUG, kFormat, i, kText) != ZELLOG_S_OK;
    return failures;
}

} // namespace

std::vector<unsigned char> MakeCaptureBytes()
{
    std::vector<unsigned char> bytes(kCaptureBytes);
    unsigned int state = 12345;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Half text, half anything: both columns of the dump get work.
        bytes[i] = (i / 64) % 2 ? static_cast<unsigned char>(state >> 24) : static_cast<unsigned char>('A' + i % 26);
    }
    return bytes;
}

ZellogLibrary::ZellogLibrary() : m_module(LoadLibraryA("zellog.dll")), m_getLogManager(NULL)
{
    if (m_module) {
        m_getLogManager =
            reinterpret_cast<PFN_GetLogManager>(reinterpret_cast<void*>(GetProcAddress(m_module, "GetLogManager")));
    }
}

ZellogLibrary::~ZellogLibrary()
{
    if (m_module)
        FreeLibrary(m_module);
}

ZelStatus BenchConfig::GetValue(const char* key, char* buffer, unsigned long size)
{
    auto found = values.find(key);
    if (found == values.end() || found->second.size() >= size)
        return ZELLOG_E_FAIL;
    memcpy(buffer, found->second.c_str(), found->second.size() + 1);
    return ZELLOG_S_OK;
}

ZellogSession::ZellogSession(const ZellogLibrary& library, const BenchContext& context, bool fileOutput,
                             bool debuggerOutput)
    : m_manager(NULL)
{
    library.Entry()(&m_manager);
    BenchConfig config;
    config.values["LogPath"] = context.folder;
    // Error, debug and binary on; the filtered case logs at the timing level, which is off.
    config.values["LevelError"] = "Yes";
    config.values["LevelDebug"] = "Yes";
    config.values["LevelBinary"] = "Yes";
    config.values["LogFile"] = fileOutput ? "Yes" : "No";
    config.values["LogWin32Debug"] = debuggerOutput ? "Yes" : "No";
    if (m_manager->Configure(&config) != ZELLOG_S_OK)
        Note("zellog: Configure failed");
}

ZellogSession::~ZellogSession()
{
    m_manager->Release();
}

IZelLog* ZellogSession::OpenLog(const char* name, unsigned long flags)
{
    IZelLog* log = m_manager->GetLog(name, flags);
    if (!log)
        Note("zellog: GetLog(%s) gave no log", name);
    return log;
}

void ZellogSession::CloseLog(IZelLog* log)
{
    m_manager->ReleaseLog(log);
}

std::vector<Stats> Interleave(int reps, std::vector<BenchCase*> cases)
{
    std::vector<bool> running(cases.size());
    std::vector<std::vector<double>> samples(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        running[i] = cases[i] && cases[i]->Start();
    for (int rep = 0; rep < reps; ++rep) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (!running[i])
                continue;
            double sample = cases[i]->Sample();
            if (sample < 0)
                running[i] = false; // the case could not go on
            else
                samples[i].push_back(sample);
        }
    }
    std::vector<Stats> stats;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (running[i])
            cases[i]->Finish();
        stats.push_back(running[i] ? Summarise(samples[i]) : Stats());
    }
    return stats;
}

namespace {

// A case on one zellog log that stays open over all repetitions.
class ZelLogCase : public BenchCase {
public:
    ZelLogCase(ZellogSession& session, const BenchContext& context, const char* name, unsigned long flags)
        : m_session(session), m_context(context), m_name(name), m_flags(flags)
    {
    }
    bool Start() override
    {
        m_log = m_session.OpenLog(m_name, m_flags);
        return m_log != NULL;
    }
    void Finish() override
    {
        m_session.CloseLog(m_log);
        if (m_failures)
            Note("zellog: %ld calls on %s failed", m_failures, m_name);
        if (m_expectedLines >= 0)
            CheckLines(m_context, m_name, m_expectedLines);
    }

protected:
    ZellogSession& m_session;
    const BenchContext& m_context;
    const char* m_name;
    unsigned long m_flags;
    IZelLog* m_log = NULL;
    long m_failures = 0;
    long m_expectedLines = -1;
};

class ZelFilteredCase : public ZelLogCase {
public:
    ZelFilteredCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "filtered.log", 0), m_calls(context.Scale(kFilteredCalls))
    {
        m_expectedLines = 0;
    }
    double Sample() override
    {
        double start = NowSeconds();
        for (int i = 0; i < m_calls; ++i)
            m_failures += m_log->Log(LOGLEVEL_TIMING, kFormat, i, kText) != ZELLOG_S_FILTERED;
        return Elapsed(start) * 1e9 / m_calls;
    }

private:
    int m_calls;
};

class ZelSyncCase : public ZelLogCase {
public:
    ZelSyncCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "sync.log", 0), m_records(context.Scale(kSyncRecords))
    {
        m_expectedLines = 0;
    }
    double Sample() override
    {
        double start = NowSeconds();
        m_failures += WriteRecords(m_log, m_expectedLines, m_records);
        double seconds = Elapsed(start);
        m_expectedLines += m_records;
        return seconds * 1e9 / m_records;
    }

private:
    int m_records;
};

class ZelAsyncCallCase : public ZelLogCase {
public:
    ZelAsyncCallCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "async_call.log", LOGOPEN_ASYNC), m_burst(context.Scale(kAsyncBurst))
    {
        m_expectedLines = 0;
    }
    bool Start() override
    {
        if (!ZelLogCase::Start())
            return false;
        m_failures += WriteRecords(m_log, 0, 1);
        m_expectedLines = 1;
        Sleep(40);
        return true;
    }
    double Sample() override
    {
        double start = NowSeconds();
        m_failures += WriteRecords(m_log, m_expectedLines, m_burst);
        double seconds = Elapsed(start);
        m_expectedLines += m_burst;
        Sleep(40); // the writer thread empties the pipe before the next burst
        return seconds * 1e9 / m_burst;
    }

private:
    int m_burst;
};

class ZelHexCase : public ZelLogCase {
public:
    ZelHexCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "hex.log", 0), m_bytes(MakeCaptureBytes())
    {
        m_expectedLines = 0;
    }
    double Sample() override
    {
        double start = NowSeconds();
        ZelCaptureHandle capture = 0;
        if (m_log->BeginBinary("capture", LOGDUMP_HEX, &capture) != ZELLOG_S_OK)
            return -1;
        m_failures += m_log->LogBinary(LOGLEVEL_BINARY, capture, m_bytes.data(), kCaptureBytes, false) != 0;
        m_failures += m_log->EndBinary(capture) != ZELLOG_S_OK;
        double seconds = Elapsed(start);
        // The start text, the name, a line per 16 bytes and the end text.
        m_expectedLines += 2 + 1 + static_cast<long>(kCaptureBytes / 16) + 1;
        return seconds * 1e6;
    }

private:
    std::vector<unsigned char> m_bytes;
};

// A fresh log for every repetition, timed until it is given back: for an asynchronous
// log that is when its writer thread's final drain has put everything in the file.
class ZelFreshLogCase : public BenchCase {
public:
    ZelFreshLogCase(ZellogSession& session, const BenchContext& context, const char* prefix, bool async, int threads,
                    int records)
        : m_session(session), m_context(context), m_prefix(prefix), m_async(async), m_threads(threads),
          m_records(records)
    {
    }
    double Sample() override
    {
        char name[64];
        snprintf(name, sizeof(name), "%s_%d.log", m_prefix, m_rep++);
        IZelLog* log = m_session.OpenLog(name, m_async ? LOGOPEN_ASYNC : 0);
        if (!log)
            return -1;
        std::atomic<bool> go(false);
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < m_threads; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                failures += WriteRecords(log, t * m_records, m_records);
            });
        }
        double start = NowSeconds();
        go = true;
        for (auto& thread : threads)
            thread.join();
        m_session.CloseLog(log);
        double seconds = Elapsed(start);
        if (failures)
            Note("zellog: %d records on %s failed", failures.load(), name);
        CheckLines(m_context, name, static_cast<long>(m_threads) * m_records);
        return m_threads * m_records / seconds;
    }

private:
    ZellogSession& m_session;
    const BenchContext& m_context;
    const char* m_prefix;
    bool m_async;
    int m_threads;
    int m_records;
    int m_rep = 0;
};

class ZelDebuggerCase : public ZelLogCase {
public:
    ZelDebuggerCase(ZellogSession& session, const BenchContext& context)
        : ZelLogCase(session, context, "debugger.log", 0), m_records(context.Scale(kDebuggerRecords))
    {
    }
    double Sample() override
    {
        double start = NowSeconds();
        m_failures += WriteRecords(m_log, 0, m_records);
        return m_records / Elapsed(start);
    }

private:
    int m_records;
};

// A raw file opened as zellog opens its files.
class RawFileCase : public BenchCase {
public:
    RawFileCase(const BenchContext& context, const char* name) : m_context(context), m_name(name) {}
    bool Start() override
    {
        m_file = OpenLikeZellog(m_context.Path(m_name));
        return m_file != INVALID_HANDLE_VALUE;
    }
    void Finish() override
    {
        CloseHandle(m_file);
        if (m_expectedLines >= 0)
            CheckLines(m_context, m_name, m_expectedLines);
    }

protected:
    const BenchContext& m_context;
    const char* m_name;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    long m_expectedLines = -1;
};

// The floor of zellog's design before it gathered records: the same four writes per
// record (indentation, prefix, message, line end), made directly.
class RawPiecesCase : public RawFileCase {
public:
    explicit RawPiecesCase(const BenchContext& context)
        : RawFileCase(context, "raw_pieces.log"), m_records(context.Scale(kSyncRecords))
    {
        m_expectedLines = 0;
    }
    double Sample() override
    {
        char message[256];
        DWORD done = 0;
        double start = NowSeconds();
        for (long i = m_expectedLines; i < m_expectedLines + m_records; ++i) {
            WriteFile(m_file, "", 0, &done, NULL);
            WriteFile(m_file, "DEBUG: ", 7, &done, NULL);
            int n = FormatText(message, sizeof(message), kFormat, static_cast<int>(i), kText);
            WriteFile(m_file, message, static_cast<DWORD>(n), &done, NULL);
            WriteFile(m_file, "\r\n", 2, &done, NULL);
        }
        double seconds = Elapsed(start);
        m_expectedLines += m_records;
        return seconds * 1e9 / m_records;
    }

private:
    int m_records;
};

// The line formatted whole and written with one WriteFile: the floor of any design that
// hands each record to the system before returning.
class RawLineCase : public RawFileCase {
public:
    explicit RawLineCase(const BenchContext& context)
        : RawFileCase(context, "raw_line.log"), m_records(context.Scale(kSyncRecords))
    {
        m_expectedLines = 0;
    }
    double Sample() override
    {
        char line[256];
        DWORD done = 0;
        double start = NowSeconds();
        for (long i = m_expectedLines; i < m_expectedLines + m_records; ++i) {
            int n = FormatText(line, sizeof(line), "DEBUG: record %d %s\r\n", static_cast<int>(i), kText);
            WriteFile(m_file, line, static_cast<DWORD>(n), &done, NULL);
        }
        double seconds = Elapsed(start);
        m_expectedLines += m_records;
        return seconds * 1e9 / m_records;
    }

private:
    int m_records;
};

class RawDebuggerCase : public BenchCase {
public:
    RawDebuggerCase(const BenchContext& context, bool pieces)
        : m_records(context.Scale(kDebuggerRecords)), m_pieces(pieces)
    {
    }
    double Sample() override
    {
        char text[256];
        double start = NowSeconds();
        for (int i = 0; i < m_records; ++i) {
            if (m_pieces) {
                // One debugger message per piece, as zellog's debugger stream emits them.
                OutputDebugStringA("");
                OutputDebugStringA("DEBUG: ");
                FormatText(text, sizeof(text), kFormat, i, kText);
                OutputDebugStringA(text);
                OutputDebugStringA("\r\n");
            } else {
                FormatText(text, sizeof(text), "DEBUG: record %d %s\r\n", i, kText);
                OutputDebugStringA(text);
            }
        }
        return m_records / Elapsed(start);
    }

private:
    int m_records;
    bool m_pieces;
};

// The straightforward hexadecimal formatting: the C runtime's "%02X " for every byte,
// the same line layout as zellog's dump (48 columns of hex, the characters between bars).
void FormatHexReference(const unsigned char* data, size_t size, std::string& out)
{
    out.append("\r\n<<<<<<<<<< Start binary hex output\r\ncapture\r\n");
    for (size_t offset = 0; offset < size; offset += 16) {
        char line[76];
        char column[18];
        memset(line, 0, sizeof(line));
        memset(column, 0, sizeof(column));
        size_t n = size - offset < 16 ? size - offset : 16;
        for (size_t i = 0; i < n; ++i) {
            unsigned char byte = data[offset + i];
            sprintf_s(line + 3 * i, sizeof(line) - 3 * i, "%02X ", byte);
            column[i] = isprint(byte) ? static_cast<char>(byte) : '.';
        }
        size_t used = 3 * n;
        memset(line + used, ' ', 48 - used);
        sprintf_s(line + 48, sizeof(line) - 48, "|%s|", column);
        out.append(line);
        out.append("\r\n");
    }
    out.append("           End binary hex output >>>>>>>>>>\r\n");
}

// Reference: the dump formatted with the C runtime and, unless only the formatting is
// timed, written with one WriteFile.
class RefHexCase : public RawFileCase {
public:
    RefHexCase(const BenchContext& context, bool write)
        : RawFileCase(context, "ref_hex.log"), m_bytes(MakeCaptureBytes()), m_write(write)
    {
    }
    bool Start() override { return !m_write || RawFileCase::Start(); }
    void Finish() override
    {
        if (m_write)
            RawFileCase::Finish();
    }
    double Sample() override
    {
        double start = NowSeconds();
        m_text.clear();
        FormatHexReference(m_bytes.data(), m_bytes.size(), m_text);
        if (m_write) {
            DWORD done = 0;
            WriteFile(m_file, m_text.data(), static_cast<DWORD>(m_text.size()), &done, NULL);
        }
        return Elapsed(start) * 1e6;
    }

private:
    std::vector<unsigned char> m_bytes;
    bool m_write;
    std::string m_text;
};

} // namespace

CasePtr ZelFiltered(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelFilteredCase(session, context));
}

CasePtr ZelSync(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelSyncCase(session, context));
}

CasePtr RawPieces(const BenchContext& context)
{
    return CasePtr(new RawPiecesCase(context));
}

CasePtr RawLine(const BenchContext& context)
{
    return CasePtr(new RawLineCase(context));
}

CasePtr ZelAsyncCall(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelAsyncCallCase(session, context));
}

CasePtr ZelAsyncTotal(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelFreshLogCase(session, context, "async_total", true, 1, context.Scale(kAsyncTotalRecords)));
}

CasePtr ZelDebugger(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelDebuggerCase(session, context));
}

CasePtr RawDebuggerLine(const BenchContext& context)
{
    return CasePtr(new RawDebuggerCase(context, false));
}

CasePtr RawDebuggerPieces(const BenchContext& context)
{
    return CasePtr(new RawDebuggerCase(context, true));
}

CasePtr ZelHexDump(ZellogSession& session, const BenchContext& context)
{
    return CasePtr(new ZelHexCase(session, context));
}

CasePtr RefHexDump(const BenchContext& context)
{
    return CasePtr(new RefHexCase(context, true));
}

CasePtr RefHexFormatOnly(const BenchContext& context)
{
    return CasePtr(new RefHexCase(context, false));
}

CasePtr ZelThreads(ZellogSession& session, const BenchContext& context, bool async)
{
    return CasePtr(new ZelFreshLogCase(session, context, async ? "threads_async" : "threads_sync", async,
                                       kThreadCount, context.Scale(kThreadRecords)));
}

void ZelFootprint(const ZellogLibrary& library, const BenchContext& context, bool async, int logs)
{
    ZellogSession session(library, context, true, false);
    unsigned long handlesBefore = HandleCount();
    std::vector<IZelLog*> open;
    for (int i = 0; i < logs; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "footprint_%d.log", i);
        IZelLog* log = session.OpenLog(name, async ? LOGOPEN_ASYNC : 0);
        if (!log)
            return;
        WriteRecords(log, 0, 10);
        open.push_back(log);
    }
    if (async)
        Sleep(100); // every writer thread has drained once
    char bench[64];
    snprintf(bench, sizeof(bench), "footprint_%s_%d", async ? "async" : "sync", logs);
    ReportValue(bench, "zellog", "peak_ws_KiB", static_cast<double>(PeakWorkingSetKiB()));
    ReportValue(bench, "zellog", "handles", HandleCount());
    ReportValue(bench, "zellog", "handles_added", static_cast<double>(HandleCount()) - handlesBefore);
    for (IZelLog* log : open)
        session.CloseLog(log);
}
