// What the cases share: the records' messages, the capture's bytes, and zellog.dll
// loaded and configured as a host does it.
#include "BenchCases.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <thread>

namespace {

const char kStandardText[] = "text";
// The record number's eight digits and a space.
const size_t kSizedHead = 9;

// The value is divided as unsigned until one digit is left: 1234 takes three divisions and gives
// 4, and 0 gives 1.
size_t Digits(int n)
{
    size_t digits = 1;
    for (unsigned int v = static_cast<unsigned int>(n); v >= 10; v /= 10)
        ++digits;
    return digits;
}

} // namespace

// The length must not be zero, as it divides. 65536 bytes give 128 records and 4096 give 2048; 256
// would give 32768 and is cut to 5000.
int RecordsOfLength(size_t messageBytes)
{
    size_t records = (8u << 20) / messageBytes;
    return records < 128 ? 128 : records > static_cast<size_t>(kSyncRecords) ? kSyncRecords
                                                                             : static_cast<int>(records);
}

Message::Message(bool sized, size_t bytes) : m_sized(sized), m_bytes(bytes)
{
    if (!sized) {
        m_text = kStandardText;
        return;
    }
    // Starting at the head's length leaves bytes - 9 letters, so a message of 16 bytes carries the
    // seven from 'j' to 'p'.
    for (size_t i = kSizedHead; i < bytes; ++i)
        m_text += static_cast<char>('a' + i % 26);
}

Message Message::Standard()
{
    return Message(false, 0);
}

Message Message::OfLength(size_t bytes)
{
    return Message(true, bytes < kSizedHead ? kSizedHead : bytes);
}

std::string Message::Label() const
{
    if (!m_sized)
        return "record";
    char label[32];
    if (m_bytes >= 1024 && m_bytes % 1024 == 0)
        snprintf(label, sizeof(label), "%uKiB", static_cast<unsigned>(m_bytes / 1024));
    else
        snprintf(label, sizeof(label), "%uB", static_cast<unsigned>(m_bytes));
    return label;
}

// Must match LineFormat byte for byte, because the file checks and burst waits count on it.
// Standard record 0 takes 22 bytes; a 16-byte message takes 25. %08d is only a minimum width, so a
// longer number widens the line.
size_t Message::LineBytes(int n) const
{
    // "DEBUG: " (spdlog: "debug: "), the message, CR LF.
    if (m_sized)
        return 7 + (Digits(n) > 8 ? Digits(n) : 8) + 1 + m_text.size() + 2;
    return 7 + 7 + Digits(n) + 1 + m_text.size() + 2;
}

long long Message::LinesBytes(int from, int count) const
{
    long long bytes = 0;
    // Summed line by line because the number's width varies: standard records 9 and 10 take 22 +
    // 23 = 45 bytes.
    for (int i = from; i < from + count; ++i)
        bytes += static_cast<long long>(LineBytes(i));
    return bytes;
}

size_t Message::LargestLine() const
{
    // Ten digits are the most a non-negative 32-bit int prints, so no record's line is longer. The
    // terminator is not counted.
    return LineBytes(1000000000);
}

Figures BurstFigures(const std::string& path, long long bytes, int burst, double start, double callSeconds)
{
    const double kDeadlineSeconds = 120;
    const DWORD kPauseMilliseconds = 20;
    if (!WaitForFileBytes(path, bytes, kDeadlineSeconds)) {
        Note("%s did not receive a burst within %.0f s", path.c_str(), kDeadlineSeconds);
        return Figures();
    }
    // Read before the pause, which would otherwise lower the records per second.
    double total = Elapsed(start);
    Sleep(kPauseMilliseconds);
    Figures figures;
    figures.first = callSeconds * 1e9 / burst;
    figures.second = burst / total;
    return figures;
}

double NanosecondsPerCall(int calls, const std::function<void(int count)>& run)
{
    const int kChunks = 5;
    // The remainder is dropped: 12 calls run as five chunks of 2. Below five calls each chunk
    // still makes one, which also keeps the division below from zero.
    int chunk = calls / kChunks > 0 ? calls / kChunks : 1;
    double best = 0;
    for (int i = 0; i < kChunks; ++i) {
        double start = NowSeconds();
        run(chunk);
        double ns = Elapsed(start) * 1e9 / chunk;
        if (i == 0 || ns < best)
            best = ns;
    }
    return best;
}

double TimeThreads(int threads, const std::function<void(int thread)>& body, const std::function<void()>& after)
{
    std::atomic<bool> go(false);
    std::atomic<int> ready(0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        // The index is copied because the loop goes on changing it; the rest can be captured by
        // reference, since every thread is joined before these locals end.
        running.emplace_back([&, t] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            body(t);
        });
    }
    // Waiting for all threads to come up keeps their creation out of the measured time.
    while (ready.load() < threads)
        std::this_thread::yield();
    // The clock is read before the gate opens, so no thread's work escapes it.
    double start = NowSeconds();
    go = true;
    for (auto& thread : running)
        thread.join();
    after();
    return Elapsed(start);
}

void CheckThreadFiles(const BenchContext& context, const std::vector<std::string>& names, int threads,
                      int perThread)
{
    Message message = Message::Standard();
    if (names.size() == 1) {
        CheckFile(context.Path(names[0]), threads * perThread, message.LinesBytes(0, threads * perThread));
        return;
    }
    // Numbers run on across threads: with 5000 records each, thread 2 wrote 10000 to 14999. This
    // needs one name per thread.
    for (int t = 0; t < threads; ++t)
        CheckFile(context.Path(names[t]), perThread, message.LinesBytes(t * perThread, perThread));
}

std::vector<unsigned char> MakeCaptureBytes()
{
    std::vector<unsigned char> bytes(kCaptureBytes);
    // The fixed seed makes every run dump the same bytes.
    unsigned int state = 12345;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Half text, half anything: both columns of the dump get work.
        bytes[i] = (i / 64) % 2 ? static_cast<unsigned char>(state >> 24) : static_cast<unsigned char>('A' + i % 26);
    }
    return bytes;
}

ZellogLibrary::ZellogLibrary(const char* path) : m_module(LoadLibraryA(path)), m_getLogManager(NULL)
{
    if (m_module) {
        m_getLogManager =
            reinterpret_cast<PFN_GetLogManager>(reinterpret_cast<void*>(GetProcAddress(m_module, "GetLogManager")));
    }
}

ZellogLibrary::~ZellogLibrary()
{
    // Whatever came from the DLL must be released by now, as its code is unmapped with the last
    // reference.
    if (m_module)
        FreeLibrary(m_module);
}

ZelStatus BenchConfig::GetValue(const char* key, char* buffer, unsigned long size)
{
    auto found = values.find(key);
    // The size must also hold the terminator: "Yes" needs 4. A missing key and a short buffer fail
    // alike, leaving the buffer untouched.
    if (found == values.end() || found->second.size() >= size)
        return ZELLOG_E_FAIL;
    memcpy(buffer, found->second.c_str(), found->second.size() + 1);
    return ZELLOG_S_OK;
}

ZellogSession::ZellogSession(const ZellogLibrary& library, const BenchContext& context, bool fileOutput,
                             bool debuggerOutput, const Settings& extra)
    : m_manager(NULL)
{
    library.Entry()(&m_manager);
    m_config.values["LogPath"] = context.folder;
    // Error, debug and binary on; the filtered case logs at the timing level, which is off.
    m_config.values["LevelError"] = "Yes";
    m_config.values["LevelDebug"] = "Yes";
    m_config.values["LevelBinary"] = "Yes";
    m_config.values["LogFile"] = fileOutput ? "Yes" : "No";
    m_config.values["LogWin32Debug"] = debuggerOutput ? "Yes" : "No";
    // Applied last, so an extra setting replaces a usual one with the same key.
    Configure(extra);
}

ZellogSession::~ZellogSession()
{
    m_manager->Release();
}

bool ZellogSession::Configure(const Settings& extra)
{
    // Settings accumulate: the whole table is passed again each time, and values stay in it even
    // when the manager refuses them.
    for (const auto& value : extra)
        m_config.values[value.first] = value.second;
    if (m_manager->Configure(&m_config) == ZELLOG_S_OK)
        return true;
    Note("zellog: Configure failed");
    return false;
}

IZelLog* ZellogSession::OpenLog(const std::string& name, unsigned long flags)
{
    IZelLog* log = m_manager->GetLog(name.c_str(), flags);
    if (!log)
        Note("zellog: GetLog(%s) gave no log", name.c_str());
    return log;
}

void ZellogSession::CloseLog(IZelLog* log)
{
    m_manager->ReleaseLog(log);
}
