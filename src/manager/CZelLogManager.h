#pragma once

#include "zellog.h"
#include "common/CCriticalSection.h"
#include "common/Win32.h"

#include <atomic>
#include <map>
#include <string>

class CZelLogNull;
class CZelLogStreamBase;

// The process's one log manager: reference count, level and output masks, the null
// log, the configured log folder and the registry of named logs.
class CZelLogManager : public IZelLogManager {
public:
    CZelLogManager();

    long AddRef() override;
    long Release() override;
    ZelStatus Configure(IZelLogConfig* source) override;
    // Defined here so that a log's direct call of it is inlined: it is asked before
    // every record, filtered ones included.
    bool IsLevelEnabled(unsigned long levelBits) override
    {
        return (m_levelMask.load(std::memory_order_relaxed) & levelBits) != 0;
    }
    bool IsOutputEnabled(unsigned long outputBits) override;
    IZelLog* GetLog(const char* name, unsigned long openFlags) override;
    ZelStatus ReleaseLog(IZelLog* log) override;
    IZelLogStream* CreateStream(unsigned long outputKind) override;
    ZelStatus ReleaseConfig() override;

    // CreateStream for the library's own use: the stream as the library's own type.
    CZelLogStreamBase* MakeStream(unsigned long outputKind);

    // The log folder for the manager's own logs (binary dump files). Takes only the
    // folder's leaf lock, so a log may call it while holding its own lock.
    std::string GetLogFolder();

    // The singleton: created on first use, found without a lock afterwards.
    static CZelLogManager* GetOrCreateInstance();
    // Process detach: destroys the singleton whatever its count.
    static void DestroyInstance();
    // Process exit, after Windows ended every other thread wherever it was: writes what
    // the asynchronous logs still hold and touches nothing else. It takes no lock (any
    // might be held by an ended thread, the heap's among them), frees nothing and closes
    // nothing; the process's memory and handles go with it.
    static void OnProcessExit();

    // The same destruction without the singleton's bookkeeping, for a manager built by
    // hand (tests); Release() does this at zero too.
    static void Destroy(CZelLogManager* manager);

protected:
    ~CZelLogManager() override;

private:
    void SetLogFolder(const std::string& folder);

    std::atomic<long> m_refCount;
    std::atomic<unsigned long> m_levelMask;
    std::atomic<unsigned long> m_outputMask;
    CZelLogNull* m_nullLog;
    CRITICAL_SECTION m_lock;
    IZelLogConfig* m_heldSource;
    std::string m_logFolder;
    std::map<std::string, IZelLog*> m_registry;
    // Leaf lock of the folder alone: Configure replaces it while a dump may read it.
    CCriticalSection m_folderLock;
};
