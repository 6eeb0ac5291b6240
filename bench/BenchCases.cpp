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

Stats ZelFiltered(ZellogSession& session, const BenchContext& context)
{
    IZelLog* log = session.OpenLog("filtered.log", 0);
    if (!log)
        return Stats();
    int calls = context.Scale(kFilteredCalls);
    long unexpected = 0;
    Stats stats = Repeat(context.reps, [&] {
        double start = NowSeconds();
        for (int i = 0; i < calls; ++i)
            unexpected += log->Log(LOGLEVEL_TIMING, kFormat, i, kText) != ZELLOG_S_FILTERED;
        return Elapsed(start) * 1e9 / calls;
    });
    session.CloseLog(log);
    if (unexpected)
        Note("zellog: %ld filtered calls did not return 1", unexpected);
    CheckLines(context, "filtered.log", 0);
    return stats;
}

Stats ZelSync(ZellogSession& session, const BenchContext& context)
{
    IZelLog* log = session.OpenLog("sync.log", 0);
    if (!log)
        return Stats();
    int records = context.Scale(kSyncRecords);
    int failures = 0;
    int written = 0;
    Stats stats = Repeat(context.reps, [&] {
        double start = NowSeconds();
        failures += WriteRecords(log, written, records);
        double seconds = Elapsed(start);
        written += records;
        return seconds * 1e9 / records;
    });
    session.CloseLog(log);
    if (failures)
        Note("zellog: %d synchronous records failed", failures);
    CheckLines(context, "sync.log", written);
    return stats;
}

// The floor of zellog's synchronous design: the same four writes per record (indentation,
// prefix, message, line end), made directly.
Stats RawPieces(const BenchContext& context)
{
    HANDLE file = OpenLikeZellog(context.Path("raw_pieces.log"));
    if (file == INVALID_HANDLE_VALUE)
        return Stats();
    int records = context.Scale(kSyncRecords);
    int written = 0;
    Stats stats = Repeat(context.reps, [&] {
        char message[100000];
        DWORD done = 0;
        double start = NowSeconds();
        for (int i = written; i < written + records; ++i) {
            WriteFile(file, "", 0, &done, NULL);
            WriteFile(file, "DEBUG: ", 7, &done, NULL);
            FormatText(message, sizeof(message), kFormat, i, kText);
            WriteFile(file, message, static_cast<DWORD>(strlen(message)), &done, NULL);
            WriteFile(file, "\r\n", 2, &done, NULL);
        }
        double seconds = Elapsed(start);
        written += records;
        return seconds * 1e9 / records;
    });
    CloseHandle(file);
    CheckLines(context, "raw_pieces.log", written);
    return stats;
}

// The same line formatted whole and written with one WriteFile: the floor of any design
// that hands each record to the system before returning.
Stats RawLine(const BenchContext& context)
{
    HANDLE file = OpenLikeZellog(context.Path("raw_line.log"));
    if (file == INVALID_HANDLE_VALUE)
        return Stats();
    int records = context.Scale(kSyncRecords);
    int written = 0;
    Stats stats = Repeat(context.reps, [&] {
        char line[256];
        DWORD done = 0;
        double start = NowSeconds();
        for (int i = written; i < written + records; ++i) {
            int n = FormatText(line, sizeof(line), "DEBUG: record %d %s\r\n", i, kText);
            WriteFile(file, line, static_cast<DWORD>(n), &done, NULL);
        }
        double seconds = Elapsed(start);
        written += records;
        return seconds * 1e9 / records;
    });
    CloseHandle(file);
    CheckLines(context, "raw_line.log", written);
    return stats;
}

Stats ZelAsyncCall(ZellogSession& session, const BenchContext& context)
{
    IZelLog* log = session.OpenLog("async_call.log", LOGOPEN_ASYNC);
    if (!log)
        return Stats();
    int burst = context.Scale(kAsyncBurst);
    int failures = WriteRecords(log, 0, 1);
    int written = 1;
    Sleep(40);
    Stats stats = Repeat(kAsyncBursts, [&] {
        double start = NowSeconds();
        failures += WriteRecords(log, written, burst);
        double seconds = Elapsed(start);
        written += burst;
        Sleep(40); // the writer thread empties the pipe before the next burst
        return seconds * 1e9 / burst;
    });
    session.CloseLog(log);
    if (failures)
        Note("zellog: %d asynchronous records failed", failures);
    CheckLines(context, "async_call.log", written);
    return stats;
}

Stats ZelAsyncTotal(ZellogSession& session, const BenchContext& context)
{
    int records = context.Scale(kAsyncTotalRecords);
    int rep = 0;
    int failures = 0;
    Stats stats = Repeat(context.reps < 5 ? context.reps : 5, [&]() -> double {
        char name[64];
        snprintf(name, sizeof(name), "async_total_%d.log", rep++);
        IZelLog* log = session.OpenLog(name, LOGOPEN_ASYNC);
        if (!log)
            return -1;
        double start = NowSeconds();
        failures += WriteRecords(log, 0, records);
        session.CloseLog(log); // the final drain: everything is in the file afterwards
        double seconds = Elapsed(start);
        CheckLines(context, name, records);
        return records / seconds;
    });
    if (failures)
        Note("zellog: %d asynchronous records failed", failures);
    return stats;
}

Stats ZelDebugger(ZellogSession& session, const BenchContext& context)
{
    IZelLog* log = session.OpenLog("debugger.log", 0);
    if (!log)
        return Stats();
    int records = context.Scale(kDebuggerRecords);
    int failures = 0;
    Stats stats = Repeat(context.reps, [&] {
        double start = NowSeconds();
        failures += WriteRecords(log, 0, records);
        return records / Elapsed(start);
    });
    session.CloseLog(log);
    if (failures)
        Note("zellog: %d debugger records failed", failures);
    return stats;
}

Stats RawDebuggerLine(const BenchContext& context)
{
    int records = context.Scale(kDebuggerRecords);
    return Repeat(context.reps, [&] {
        char line[256];
        double start = NowSeconds();
        for (int i = 0; i < records; ++i) {
            FormatText(line, sizeof(line), "DEBUG: record %d %s\r\n", i, kText);
            OutputDebugStringA(line);
        }
        return records / Elapsed(start);
    });
}

// One debugger message per piece, as zellog's debugger stream emits them.
Stats RawDebuggerPieces(const BenchContext& context)
{
    int records = context.Scale(kDebuggerRecords);
    return Repeat(context.reps, [&] {
        char message[256];
        double start = NowSeconds();
        for (int i = 0; i < records; ++i) {
            OutputDebugStringA("");
            OutputDebugStringA("DEBUG: ");
            FormatText(message, sizeof(message), kFormat, i, kText);
            OutputDebugStringA(message);
            OutputDebugStringA("\r\n");
        }
        return records / Elapsed(start);
    });
}

Stats ZelHexDump(ZellogSession& session, const BenchContext& context)
{
    IZelLog* log = session.OpenLog("hex.log", 0);
    if (!log)
        return Stats();
    std::vector<unsigned char> bytes = MakeCaptureBytes();
    int failures = 0;
    Stats stats = Repeat(context.reps, [&]() -> double {
        double start = NowSeconds();
        ZelCaptureHandle capture = 0;
        if (log->BeginBinary("capture", LOGDUMP_HEX, &capture) != ZELLOG_S_OK)
            return -1;
        failures += log->LogBinary(LOGLEVEL_BINARY, capture, bytes.data(), kCaptureBytes, false) != ZELLOG_S_OK;
        failures += log->EndBinary(capture) != ZELLOG_S_OK;
        return Elapsed(start) * 1e6;
    });
    session.CloseLog(log);
    if (failures)
        Note("zellog: %d capture calls failed", failures);
    if (stats.valid)
        CheckLines(context, "hex.log", stats.reps * (2 + 1 + static_cast<long>(kCaptureBytes / 16) + 1));
    return stats;
}

namespace {

// The straightforward hexadecimal formatting: the C runtime's "%02X " for every byte,
// the same line layout as zellog's dump (48 columns of hex, the characters between bars).
size_t FormatHexReference(const unsigned char* data, size_t size, std::string& out)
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
    return out.size();
}

} // namespace

// Reference: the dump formatted with the C runtime and written with one WriteFile.
Stats RefHexDump(const BenchContext& context)
{
    HANDLE file = OpenLikeZellog(context.Path("ref_hex.log"));
    if (file == INVALID_HANDLE_VALUE)
        return Stats();
    std::vector<unsigned char> bytes = MakeCaptureBytes();
    std::string text;
    Stats stats = Repeat(context.reps, [&] {
        double start = NowSeconds();
        text.clear();
        FormatHexReference(bytes.data(), bytes.size(), text);
        DWORD done = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, NULL);
        return Elapsed(start) * 1e6;
    });
    CloseHandle(file);
    return stats;
}

Stats RefHexFormatOnly(const BenchContext& context)
{
    std::vector<unsigned char> bytes = MakeCaptureBytes();
    std::string text;
    return Repeat(context.reps, [&] {
        double start = NowSeconds();
        text.clear();
        FormatHexReference(bytes.data(), bytes.size(), text);
        return Elapsed(start) * 1e6;
    });
}

Stats ZelThreads(ZellogSession& session, const BenchContext& context, bool async)
{
    int records = context.Scale(kThreadRecords);
    int rep = 0;
    std::atomic<int> failures(0);
    Stats stats = Repeat(context.reps < 5 ? context.reps : 5, [&]() -> double {
        char name[64];
        snprintf(name, sizeof(name), "threads_%s_%d.log", async ? "async" : "sync", rep++);
        IZelLog* log = session.OpenLog(name, async ? LOGOPEN_ASYNC : 0);
        if (!log)
            return -1;
        std::atomic<bool> go(false);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreadCount; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                failures += WriteRecords(log, t * records, records);
            });
        }
        double start = NowSeconds();
        go = true;
        for (auto& thread : threads)
            thread.join();
        session.CloseLog(log);
        double seconds = Elapsed(start);
        CheckLines(context, name, static_cast<long>(kThreadCount) * records);
        return kThreadCount * records / seconds;
    });
    if (failures)
        Note("zellog: %d records from threads failed", failures.load());
    return stats;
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
