// The measured cases. Each implementation of a case is a BenchCase; the suite runs the
// implementations of a case side by side, one repetition of each in turn.
#pragma once

#include "BenchSupport.h"

#include "zellog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Record counts per repetition (BenchContext::Scale shrinks them for a smoke run). No
// count is chosen to suit a buffer of either library: the bursts run from well inside
// both queues to far past both.
const int kFilteredCalls = 2000000;
const int kSyncRecords = 5000;
const int kBursts[] = {500, 2000, 8000, 100000};
const size_t kMessageLengths[] = {16, 256, 4096, 65536};
const int kThreadCounts[] = {1, 2, 4, 8};
const int kThreadTotalRecords = 40000; // shared among the threads, whatever their number
const int kDebuggerRecords = 1000;
const unsigned long kCaptureBytes = 64 * 1024;
// spdlog's default queue of asynchronous records, as spdlog::init_thread_pool sets it.
const size_t kSpdQueueRecords = 8192;
// zellog's channel for an asynchronous log.
const unsigned long kZelChannelBytes = 20480;

// Records of one length case: about 8 MiB of them, from 128 to kSyncRecords.
int RecordsOfLength(size_t messageBytes);

// The message of a record, formatted alike by every implementation: either the one of
// every earlier run, "record <n> text", or one of an exact length: the record number in
// eight digits, a space, and letters up to the length.
class Message {
public:
    static Message Standard();
    static Message OfLength(size_t bytes);

    bool Sized() const { return m_sized; }
    const char* Format() const { return m_sized ? "%08d %s" : "record %d %s"; }
    const char* LineFormat() const { return m_sized ? "DEBUG: %08d %s\r\n" : "DEBUG: record %d %s\r\n"; }
    const char* Text() const { return m_text.c_str(); }
    // "record", "16B", "4KiB", ...
    std::string Label() const;
    // The bytes of record n's line as zellog and spdlog write it: prefix, message, CR LF.
    size_t LineBytes(int n) const;
    long long LinesBytes(int from, int count) const;
    size_t LargestLine() const;

private:
    Message(bool sized, size_t bytes);

    bool m_sized;
    size_t m_bytes;
    std::string m_text;
};

// The bytes of the hexadecimal dump: text, control bytes and bytes from 0x80 up.
std::vector<unsigned char> MakeCaptureBytes();

// zellog.dll, loaded the way a host loads it (or another build of it, by its path).
class ZellogLibrary {
public:
    explicit ZellogLibrary(const char* path = "zellog.dll");
    ~ZellogLibrary();
    bool IsLoaded() const { return m_getLogManager != NULL; }
    PFN_GetLogManager Entry() const { return m_getLogManager; }

private:
    HMODULE m_module;
    PFN_GetLogManager m_getLogManager;
};

// The bench's settings source: a fixed table of keys and values.
class BenchConfig : public IZelLogConfig {
public:
    std::map<std::string, std::string> values;
    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override;
    ZelStatus Release() override { return ZELLOG_S_OK; }
};

typedef std::map<std::string, std::string> Settings;

// One manager for one configuration: taken and configured on construction, released
// (and so destroyed with all its logs) on destruction. Extra settings are added to the
// bench's usual ones.
class ZellogSession {
public:
    ZellogSession(const ZellogLibrary& library, const BenchContext& context, bool fileOutput, bool debuggerOutput,
                  const Settings& extra = Settings());
    ~ZellogSession();
    ZellogSession(const ZellogSession&) = delete;
    ZellogSession& operator=(const ZellogSession&) = delete;

    // Configures again with more settings; logs opened from now on take them.
    bool Configure(const Settings& extra);
    // A log that really writes (not the null log); null when zellog cannot give one.
    IZelLog* OpenLog(const std::string& name, unsigned long flags);
    void CloseLog(IZelLog* log);

private:
    IZelLogManager* m_manager;
    BenchConfig m_config;
};

// One repetition's figures: the case's own and, for some, a second (records per second
// until all are in the file). A negative first figure: the case cannot go on.
struct Figures {
    double first = -1;
    double second = -1;
};

inline Figures One(double value)
{
    Figures figures;
    figures.first = value;
    return figures;
}

// The end of a burst into an asynchronous log, the same for both libraries: waits until
// the file holds the bytes, then lets the writer rest before the next burst. The calls'
// time per record, and records per second from the burst's start until all were in the
// file; no figures when the file did not get them within two minutes.
Figures BurstFigures(const std::string& path, long long bytes, int burst, double start, double callSeconds);

// A call too short to time alone: the calls of one repetition run in a few chunks, and
// the repetition's figure is the cheapest chunk's nanoseconds per call. Whatever else the
// machine does only adds time, so the cheapest chunk is the call's own cost.
double NanosecondsPerCall(int calls, const std::function<void(int count)>& run);

// Starts the threads, lets them all go at once and returns the seconds from then until
// every thread has ended and `after` has run (giving the logs back).
double TimeThreads(int threads, const std::function<void(int thread)>& body, const std::function<void()>& after);
// Checks the files of a threads case: one file with every record, or one per thread.
void CheckThreadFiles(const BenchContext& context, const std::vector<std::string>& names, int threads,
                      int perThread);

// One measured implementation of a case. Start prepares it (opens the log or file),
// Sample runs one repetition, Finish checks and closes.
class BenchCase {
public:
    virtual ~BenchCase() {}
    virtual bool Start() { return true; }
    virtual Figures Sample() = 0;
    virtual void Finish() {}
};

typedef std::unique_ptr<BenchCase> CasePtr;

// zellog through zellog.dll. The name prefixes keep each case's files apart.
CasePtr ZelFiltered(ZellogSession& session, const BenchContext& context);
CasePtr ZelSync(ZellogSession& session, const BenchContext& context, const Message& message, int records,
                const std::string& name, const Settings& configureFirst = Settings());
CasePtr ZelAsyncBurst(ZellogSession& session, const BenchContext& context, const Message& message, int burst,
                      const std::string& name);
// The same bursts, each repetition into a fresh log of its own, all opened at the start.
CasePtr ZelAsyncBurstPool(ZellogSession& session, const BenchContext& context, const Message& message, int burst,
                          const std::string& name, const Settings& configureFirst = Settings());
CasePtr ZelThreads(ZellogSession& session, const BenchContext& context, bool async, bool shared, int threads,
                   int totalRecords);
CasePtr ZelDebugger(ZellogSession& session, const BenchContext& context);
CasePtr ZelHexDump(ZellogSession& session, const BenchContext& context);
void ZelFootprint(const ZellogLibrary& library, const BenchContext& context, bool async, int logs);
// Whether this build rotates a file by size: a log with LogMaxSizeKB of 1 that is given
// a few KiB leaves a backup behind.
bool ZelRotatesBySize(const ZellogLibrary& library, const BenchContext& context);

// The floor of a filtered record: IZelLog's Log slot called the same way on a host-side
// object whose Log returns at once.
CasePtr FloorFiltered(const BenchContext& context);
// The call loop both filtered cases share, so that the calls are the same code.
long CallLogSlot(IZelLog* log, int calls);

// The floor of an asynchronous log: the same lines formatted with _vsnprintf into a ring
// of one producer and one consumer that one thread drains with WriteFile.
CasePtr FloorRingBurst(const BenchContext& context, const Message& message, int burst, const std::string& name);

// The floor of one asynchronous log shared by threads: the same lines formatted on each
// thread and put into one ring that all fill (claimed and published in order), or into a
// ring per thread, which one thread drains with WriteFile.
CasePtr FloorSharedRingThreads(const BenchContext& context, int threads, int totalRecords);
CasePtr FloorThreadLanes(const BenchContext& context, int threads, int totalRecords);

// The bare system calls.
CasePtr RawLine(const BenchContext& context, const Message& message, int records, const std::string& name);
CasePtr RawPieces(const BenchContext& context);
CasePtr RawDebuggerLine(const BenchContext& context);
CasePtr RawDebuggerPieces(const BenchContext& context);
CasePtr RefHexDump(const BenchContext& context);
CasePtr RefHexFormatOnly(const BenchContext& context);
// What Wine makes dear: fwrite and fflush per record in append mode ("ab") or not, and
// one wake of a thread through std::condition_variable or CONDITION_VARIABLE.
CasePtr CrtFlush(const BenchContext& context, bool append);
CasePtr WakeRoundTrip(const BenchContext& context, bool standard);

// spdlog with the same records. Its file sink opens the file in append mode as
// shipped; kSpdTruncate reopens the same sink's file without append mode.
enum SpdFileMode { kSpdAppend, kSpdTruncate };
CasePtr SpdFiltered(const BenchContext& context);
CasePtr SpdSync(const BenchContext& context, const Message& message, int records, SpdFileMode mode,
                bool flushEvery, const std::string& name);
CasePtr SpdAsyncBurst(const BenchContext& context, const Message& message, int burst, const std::string& name);
CasePtr SpdThreads(const BenchContext& context, bool async, bool shared, int threads, int totalRecords);
CasePtr SpdDebugger(const BenchContext& context);
CasePtr SpdHexDump(const BenchContext& context);
void SpdFootprint(const BenchContext& context, bool async, int logs);
