#pragma once

#include "zellog.h"
#include "common/CCriticalSection.h"
#include "log/IZelLogOwner.h"
#include "streams/CZelRotationRule.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

class CZelLogBoundary;
class CZelLogNull;

// The work of the process's log manager: level and output masks, the null log, the
// configured log folder and the registry of named logs. Hosts reach it through
// CZelLogManagerBoundary, which owns it, counts the references and turns what may fail
// here (an allocation: std::bad_alloc) into results. The logs it makes reach it through
// IZelLogOwner.
//
// Locks: m_lock guards the held settings source and the registry, and is held while
// GetLog builds and opens a log's streams and while ReleaseLog destroys a log; the
// folder has a leaf lock of its own. No host code ever runs with either held.
class CZelLogManager : public IZelLogOwner {
public:
    CZelLogManager();
    virtual ~CZelLogManager();

    CZelLogManager(const CZelLogManager&) = delete;
    CZelLogManager& operator=(const CZelLogManager&) = delete;

    ZelStatus Configure(IZelLogConfig* source);
    ZelStatus ReleaseConfig();
    // IsLevelEnabled comes from IZelLogOwner.
    bool IsOutputEnabled(unsigned long outputBits) const
    {
        return (m_outputMask.load(std::memory_order_relaxed) & outputBits) != 0;
    }
    IZelLog* GetLog(const char* name, unsigned long openFlags);
    ZelStatus ReleaseLog(IZelLog* log);

    // The stream factory, for the registry, for dump files and for the host's CreateStream.
    CZelLogStreamBase* CreateStream(unsigned long outputKind) override;
    // Takes only the folder's leaf lock, so a log may call it while holding its own lock.
    std::string GetLogFolder() override;

private:
    void SetLogFolder(std::string& folder);
    // Hands the level mask to every registered log (each keeps a copy); under m_lock.
    void PublishLevels();
    // Drops a source that an earlier Configure left held, calling its Release outside
    // the lock.
    void ReleaseHeldSource();
    // A Configure whose call into the source did not return: the source stays held, for
    // the next Configure, ReleaseConfig or the destructor to release.
    struct SourceCall {
        CZelLogManager* manager;
        IZelLogConfig* source;
    };
    static void OnSourceAbandoned(void* call);

    std::atomic<unsigned long> m_outputMask;
    CZelLogNull* m_nullLog;
    CCriticalSection m_lock;
    IZelLogConfig* m_heldSource;
    std::string m_logFolder;
    // Ordered byte-wise; looked up by a name without making a string of it.
    std::map<std::string, CZelLogBoundary*, std::less<>> m_registry;
    // Leaf lock of the folder alone: Configure replaces it while a dump may read it.
    CCriticalSection m_folderLock;
    // How the log files opened from now on rotate while they run; under m_lock.
    ZelRotationSettings m_rotation;
    // Whether the logs opened from now on give every text record its timestamp; under m_lock.
    bool m_timestampAll;
    // Whether the asynchronous logs opened from now on keep a crash journal; under m_lock.
    bool m_crashJournal;
};
