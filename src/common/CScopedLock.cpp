/*
 * Enters and leaves a section, with m_locked and m_owning recording what ReleaseLock, which the
 * destructor runs, still has to undo.
 */
#include "common/CScopedLock.h"

#include <string.h>

CScopedLock::CScopedLock(CRITICAL_SECTION* target)
    : m_target(target), m_locked(false), m_owning(false)
{
    memset(&m_private, 0, sizeof(m_private));
    if (m_target) {
        EnterCriticalSection(m_target);
        m_locked = true;
    } else {
        InitializeCriticalSection(&m_private);
        m_owning = true;
    }
}

CScopedLock::~CScopedLock()
{
    ReleaseLock();
}

void CScopedLock::Lock()
{
    EnterCriticalSection(Section());
    m_locked = true;
}

void CScopedLock::Unlock()
{
    m_locked = false;
    LeaveCriticalSection(Section());
}

void CScopedLock::ReleaseLock()
{
    // Must come before m_owning is cleared, because Section() picks the private section by that
    // flag.
    if (m_locked) {
        m_locked = false;
        LeaveCriticalSection(Section());
    }
    if (m_owning) {
        m_owning = false;
        DeleteCriticalSection(&m_private);
        memset(&m_private, 0, sizeof(m_private));
    }
}
