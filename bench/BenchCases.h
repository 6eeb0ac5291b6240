// The measured cases. Each returns the summary of its repetitions, or an invalid Stats
// when it cannot run (zellog.dll missing a behaviour, a file that cannot be opened).
#pragma once

#include "BenchSupport.h"

#include "zellog.h"

#include <map>
#include <string>
#include <vector>

// Record counts per repetition (BenchContext::Scale shrinks them for a smoke run).
const int kFilteredCalls = 2000000;
const int kSyncRecords = 5000;
const int kAsyncBurst = 500; // about 13 KB of records: fits the file stream's 20,480 bytes
const int kAsyncBursts = 15;
const int kAsyncTotalRecords = 20000;
const int kDebuggerRecords = 1000;
const int kThreadCount = 4;
const int kThreadRecords = 5000; // per thread
const unsigned long kCaptureBytes = 64 * 1024;

// The bytes of the hexadecimal dump: text, control bytes and bytes from 0x80 up.
std::vector<unsigned char> MakeCaptureBytes();

// zellog.dll, loaded the way a host loads it.
class ZellogLibrary {
public:
    ZellogLibrary();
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

// One manager for one configuration: taken and configured on construction, released
// (and so destroyed with all its logs) on destruction.
class ZellogSession {
public:
    ZellogSession(const ZellogLibrary& library, const BenchContext& context, bool fileOutput, bool debuggerOutput);
    ~ZellogSession();
    IZelLogManager* Manager() const { return m_manager; }
    // A log that really writes (not the null log); null when zellog cannot give one.
    IZelLog* OpenLog(const char* name, unsigned long flags);
    void CloseLog(IZelLog* log);

private:
    IZelLogManager* m_manager;
};

// zellog and the raw system calls.
Stats ZelFiltered(ZellogSession& session, const BenchContext& context);
Stats ZelSync(ZellogSession& session, const BenchContext& context);
Stats RawPieces(const BenchContext& context);
Stats RawLine(const BenchContext& context);
Stats ZelAsyncCall(ZellogSession& session, const BenchContext& context);
Stats ZelAsyncTotal(ZellogSession& session, const BenchContext& context);
Stats ZelDebugger(ZellogSession& session, const BenchContext& context);
Stats RawDebuggerLine(const BenchContext& context);
Stats RawDebuggerPieces(const BenchContext& context);
Stats ZelHexDump(ZellogSession& session, const BenchContext& context);
Stats RefHexDump(const BenchContext& context);
Stats RefHexFormatOnly(const BenchContext& context);
Stats ZelThreads(ZellogSession& session, const BenchContext& context, bool async);
void ZelFootprint(const ZellogLibrary& library, const BenchContext& context, bool async, int logs);

// spdlog with the same records.
Stats SpdFiltered(const BenchContext& context);
Stats SpdSync(const BenchContext& context, bool flushEvery);
Stats SpdAsyncCall(const BenchContext& context);
Stats SpdAsyncTotal(const BenchContext& context);
Stats SpdDebugger(const BenchContext& context);
Stats SpdHexDump(const BenchContext& context);
Stats SpdThreads(const BenchContext& context, bool async);
void SpdFootprint(const BenchContext& context, bool async, int logs);
