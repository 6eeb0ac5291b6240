// The measured cases. Each returns the summary of its repetitions, or an invalid Stats
// when it cannot run (zellog.dll missing a behaviour, a file that cannot be opened).
#pragma once

#include "BenchSupport.h"

#include "zellog.h"

#include <map>
#include <memory>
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

// One measured implementation of a case. Start prepares it (opens the log or file),
// Sample runs one repetition and returns its figure, Finish checks and closes. The
// runner interleaves the repetitions of every implementation of a case, so a change in
// the machine's load between repetitions touches all of them alike.
class BenchCase {
public:
    virtual ~BenchCase() {}
    virtual bool Start() { return true; }
    virtual double Sample() = 0;
    virtual void Finish() {}
};

typedef std::unique_ptr<BenchCase> CasePtr;

// Runs reps rounds; each round takes one sample of every case that started.
std::vector<Stats> Interleave(int reps, std::vector<BenchCase*> cases);

// zellog and the raw system calls.
CasePtr ZelFiltered(ZellogSession& session, const BenchContext& context);
CasePtr ZelSync(ZellogSession& session, const BenchContext& context);
CasePtr RawPieces(const BenchContext& context);
CasePtr RawLine(const BenchContext& context);
CasePtr ZelAsyncCall(ZellogSession& session, const BenchContext& context);
CasePtr ZelAsyncTotal(ZellogSession& session, const BenchContext& context);
CasePtr ZelDebugger(ZellogSession& session, const BenchContext& context);
CasePtr RawDebuggerLine(const BenchContext& context);
CasePtr RawDebuggerPieces(const BenchContext& context);
CasePtr ZelHexDump(ZellogSession& session, const BenchContext& context);
CasePtr RefHexDump(const BenchContext& context);
CasePtr RefHexFormatOnly(const BenchContext& context);
CasePtr ZelThreads(ZellogSession& session, const BenchContext& context, bool async);
void ZelFootprint(const ZellogLibrary& library, const BenchContext& context, bool async, int logs);

// spdlog with the same records.
CasePtr SpdFiltered(const BenchContext& context);
CasePtr SpdSync(const BenchContext& context, bool flushEvery);
CasePtr SpdAsyncCall(const BenchContext& context);
CasePtr SpdAsyncTotal(const BenchContext& context);
CasePtr SpdDebugger(const BenchContext& context);
CasePtr SpdHexDump(const BenchContext& context);
CasePtr SpdThreads(const BenchContext& context, bool async);
void SpdFootprint(const BenchContext& context, bool async, int logs);
