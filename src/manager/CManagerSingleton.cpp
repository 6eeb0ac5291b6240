#include "manager/CManagerSingleton.h"

#include "common/CSlimLock.h"
#include "common/CZelProcessEnd.h"
#include "manager/CZelLogManagerBoundary.h"

#include <atomic>

namespace {

// Both are ready before any constructor runs and need nothing at static destruction.
std::atomic<CZelLogManagerBoundary*> g_instance(nullptr);
CSlimLock g_lock;

// Nothing is made while the process ends: the heap's lock may be an ended thread's.
CZelLogManagerBoundary* GetOrCreate()
{
    CZelLogManagerBoundary* instance = g_instance.load();
    if (!instance && !CZelProcessEnd::IsEnding()) {
        instance = new CZelLogManagerBoundary();
        g_instance.store(instance);
    }
    return instance;
}

} // namespace

CZelLogManagerBoundary* CManagerSingleton::Acquire()
{
    CSlimLock::Exclusive hold(g_lock);
    CZelLogManagerBoundary* instance = hold.Held() ? GetOrCreate() : nullptr;
    if (instance)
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
    if (!hold.Held())
        return 1;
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
