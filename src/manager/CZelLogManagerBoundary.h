#pragma once

#include "zellog.h"
#include "manager/CZelLogManager.h"

#include <atomic>

// The manager as hosts reach it: the reference count, and each IZelLogManager slot run
// through the library's exception guard over the CZelLogManager it owns. A failure inside
// a slot comes back as its result: E_OUTOFMEMORY (or E_FAIL) for a status, null for
// GetLog and CreateStream. Streams from CreateStream go to the host inside a
// CZelLogStreamBoundary, guarded the same way.
class CZelLogManagerBoundary final : public IZelLogManager {
public:
    // std::bad_alloc when the manager cannot be made.
    CZelLogManagerBoundary() : m_refCount(0) {}

    CZelLogManagerBoundary(const CZelLogManagerBoundary&) = delete;
    CZelLogManagerBoundary& operator=(const CZelLogManagerBoundary&) = delete;

    long AddRef() override;
    long Release() override;
    ZelStatus Configure(IZelLogConfig* source) override;
    bool IsLevelEnabled(unsigned long levelBits) override;
    bool IsOutputEnabled(unsigned long outputBits) override;
    IZelLog* GetLog(const char* name, unsigned long openFlags) override;
    ZelStatus ReleaseLog(IZelLog* log) override;
    IZelLogStream* CreateStream(unsigned long outputKind) override;
    ZelStatus ReleaseConfig() override;

    // The count's step down from its last reference, taken under the singleton lock
    // (CManagerSingleton); returns the new count.
    long DropReference() { return --m_refCount; }

private:
    friend class CManagerSingleton;
    ~CZelLogManagerBoundary() override {}

    std::atomic<long> m_refCount;
    CZelLogManager m_manager;
};
