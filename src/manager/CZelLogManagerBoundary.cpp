#include "manager/CZelLogManagerBoundary.h"

#include "common/BoundaryGuard.h"
#include "common/CZelProcessEnd.h"
#include "common/Seams.h"
#include "manager/CManagerSingleton.h"
#include "manager/CZelLogStreamBoundary.h"

#include <memory>

long CZelLogManagerBoundary::AddRef()
{
    return ++m_refCount;
}

// A count above one drops without a lock. The step from the last reference is decided
// under the singleton lock, where GetLogManager adds its references: a GetLogManager
// that meets this manager then either adds its reference before the decision, which
// keeps the manager alive, or finds the singleton empty and makes a new one.
long CZelLogManagerBoundary::Release()
{
    long count = m_refCount.load();
    while (count > 1) {
        if (m_refCount.compare_exchange_weak(count, count - 1))
            return count - 1;
    }
    ZEL_SEAM(kManagerReleaseDeciding, this);
    count = CManagerSingleton::Release(this);
    if (count > 0)
        return count;
    if (CZelProcessEnd::EndInsteadOfRelease())
        return 0;
    // Destroyed outside the lock: the teardown calls the host's settings source and waits
    // for writer threads.
    ZEL_SEAM(kManagerDestroying, this);
    delete this;
    return 0;
}

// While the process ends nothing is made or changed: the heap's lock may be an ended
// thread's.
ZelStatus CZelLogManagerBoundary::Configure(IZelLogConfig* source)
{
    if (CZelProcessEnd::IsEnding())
        return E_FAIL;
    return CallGuardedStatus([&] { return m_manager.Configure(source); });
}

bool CZelLogManagerBoundary::IsLevelEnabled(unsigned long levelBits)
{
    return m_manager.IsLevelEnabled(levelBits);
}

bool CZelLogManagerBoundary::IsOutputEnabled(unsigned long outputBits)
{
    return m_manager.IsOutputEnabled(outputBits);
}

IZelLog* CZelLogManagerBoundary::GetLog(const char* name, unsigned long openFlags)
{
    return CallGuarded<IZelLog*>(NULL, NULL, [&] { return m_manager.GetLog(name, openFlags); });
}

ZelStatus CZelLogManagerBoundary::ReleaseLog(IZelLog* log)
{
    if (CZelProcessEnd::EndInsteadOfRelease())
        return S_OK;
    return CallGuardedStatus([&] { return m_manager.ReleaseLog(log); });
}

IZelLogStream* CZelLogManagerBoundary::CreateStream(unsigned long outputKind)
{
    if (CZelProcessEnd::IsEnding())
        return NULL;
    return CallGuarded<IZelLogStream*>(NULL, NULL, [&]() -> IZelLogStream* {
        struct Releaser {
            void operator()(IZelLogStream* stream) const { stream->Release(); }
        };
        std::unique_ptr<IZelLogStream, Releaser> stream(m_manager.CreateStream(outputKind));
        if (!stream)
            return NULL;
        IZelLogStream* guarded = new CZelLogStreamBoundary(stream.get());
        stream.release();
        return guarded;
    });
}

ZelStatus CZelLogManagerBoundary::ReleaseConfig()
{
    return CallGuardedStatus([this] { return m_manager.ReleaseConfig(); });
}
