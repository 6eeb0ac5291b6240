#include "manager/CZelLogManager.h"

#include "common/CScopedLock.h"
#include "log/CZelLogNull.h"
#include "streams/CZelExitDrainList.h"

namespace {

CZelLogManager* volatile g_instance = NULL;

// Guards only the creation of the singleton. Built without a target, so it owns its
// section from static initialisation to static destruction.
CScopedLock g_singletonLock(NULL);

} // namespace

CZelLogManager::CZelLogManager()
    : m_refCount(0), m_levelMask(0), m_outputMask(0xFFFFFFFFUL), m_nullLog(NULL), m_heldSource(NULL)
{
    m_nullLog = new CZelLogNull();
    InitializeCriticalSection(&m_lock);
}

CZelLogManager::~CZelLogManager()
{
    if (m_nullLog) {
        m_nullLog->Release();
        m_nullLog = NULL;
    }
    while (!m_registry.empty()) {
        IZelLog* log = m_registry.begin()->second;
        m_registry.erase(m_registry.begin());
        log->Release();
    }
    if (m_heldSource) {
        m_heldSource->Release();
        m_heldSource = NULL;
    }
    DeleteCriticalSection(&m_lock);
}

void CZelLogManager::Destroy(CZelLogManager* manager)
{
    delete manager;
}

long CZelLogManager::AddRef()
{
    return ++m_refCount;
}

long CZelLogManager::Release()
{
    long count = --m_refCount;
    if (count > 0)
        return count;
    // Only the singleton may clear the singleton pointer; a manager built by hand
    // leaves it alone.
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&g_instance), NULL, this);
    delete this;
    return 0;
}

bool CZelLogManager::IsOutputEnabled(unsigned long outputBits)
{
    return (m_outputMask.load(std::memory_order_relaxed) & outputBits) != 0;
}

std::string CZelLogManager::GetLogFolder()
{
    CScopedLock lock(m_folderLock.Get());
    return m_logFolder;
}

void CZelLogManager::SetLogFolder(const std::string& folder)
{
    CScopedLock lock(m_folderLock.Get());
    m_logFolder = folder;
}

CZelLogManager* CZelLogManager::GetOrCreateInstance()
{
    CZelLogManager* instance = g_instance;
    if (instance)
        return instance;
    g_singletonLock.Lock();
    try {
        if (!g_instance)
            g_instance = new CZelLogManager();
    } catch (...) {
        g_singletonLock.Unlock();
        throw;
    }
    instance = g_instance;
    g_singletonLock.Unlock();
    return instance;
}

void CZelLogManager::DestroyInstance()
{
    CZelLogManager* instance = static_cast<CZelLogManager*>(
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_instance), NULL));
    delete instance;
}

void CZelLogManager::OnProcessExit()
{
    // Both the first thread-storage callback and the entry point come here; once is enough.
    static LONG drained = 0;
    if (InterlockedExchange(&drained, 1) == 0)
        CZelExitDrainList::DrainAllAtExit();
}
