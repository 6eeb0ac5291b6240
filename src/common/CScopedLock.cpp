#include "common/CScopedLock.h"

#include "common/CZelProcessEnd.h"

CScopedLock::CScopedLock(CRITICAL_SECTION* target) : m_target(target), m_locked(CZelProcessEnd::Enter(target)) {}

CScopedLock::~CScopedLock()
{
    if (m_locked)
        LeaveCriticalSection(m_target);
}
