#include "manager/CZelLogManager.h"

#include "common/CScopedLock.h"
#include "log/CZelLogBoundary.h"
#include "log/CZelLogNull.h"

CZelLogManager::CZelLogManager()
    : m_outputMask(0xFFFFFFFFUL), m_nullLog(NULL), m_heldSource(NULL), m_rotation(), m_timestampAll(false),
      m_crashJournal(false)
{
    m_nullLog = new CZelLogNull();
}

// Runs when no other call can be inside the manager: takes no lock.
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
        IZelLogConfig* source = m_heldSource;
        m_heldSource = NULL;
        source->Release();
    }
}

std::string CZelLogManager::GetLogFolder()
{
    CScopedLock lock(m_folderLock.Get());
    return lock.Held() ? m_logFolder : std::string();
}

// Takes the folder over without allocating, so it cannot fail once a Configure applies.
void CZelLogManager::SetLogFolder(std::string& folder)
{
    CScopedLock lock(m_folderLock.Get());
    m_logFolder.swap(folder);
}

