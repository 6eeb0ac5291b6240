#include "manager/CManagerSingleton.h"

#include "common/CSlimLock.h"
#include "manager/CZelLogManagerBoundary.h"
#include "streams/CZelExitDrainList.h"

#include <atomic>

namespace {

// Both are ready before any constructor runs and need nothing at static destruction.
std::atomic<CZelLogManagerBoundary*> g_instance(nullptr);
CSlimLock g_lock;

CZelLogManagerBoundary* GetOrCreate()
{
    CZelLogManagerBoundary* instance = g_instance.load();
    if (!instance) {
        instance = new CZelLogManagerBoundary();
        g_instance.store(instance);
    }
    return instance;
}

} // namespace

CZelLogManagerBoundary* CManagerSingleton::Acquire()
{
    CSlimLock::Exclusive hold(g_lock);
    CZelLogManagerBoundary* instance = GetOrCreate();
    instance->AddRef();
    return instance;
}

void CManagerSingleton::CreateAtAttach()
{
    CSlimLock::Exclusive hold(g_lock);
    GetOrCreate();
}

long CManagerSingleton::Release(CZelLogManagerBoundary* manager)
{
    CSlimLock::Exclusive hold(g_lock);
    long count = manager->DropReference();
    if (count > 0)
        return count;
    // Only the singleton leaves the singleton pointer; a manager made by hand leaves it be.
    CZelLogManagerBoundary* expected = manager;
    g_instance.compare_exchange_strong(expected, nullptr);
    return 0;
}

void CManagerSingleton::DestroyAtDetach()
{
    delete g_instance.exchange(nullptr);
}

void CManagerSingleton::OnProcessExit()
{
    static LONG drained = 0;
    if (InterlockedExchange(&drained, 1) == 0)
        CZelExitDrainList::DrainAllAtExit();
}
