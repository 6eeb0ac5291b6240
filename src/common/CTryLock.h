#pragma once

#include "common/Win32.h"

// Enters a critical section only if nobody holds it, and leaves it on the way out only
// if it was entered. For teardown after a thread was ended while it may have held the
// section: such a section is never released, and at process exit Windows ends the
// process rather than let a thread wait for it.
class CTryLock {
public:
    explicit CTryLock(CRITICAL_SECTION* section)
        : m_section(section), m_locked(TryEnterCriticalSection(section) != FALSE)
    {
    }
    ~CTryLock()
    {
        if (m_locked)
            LeaveCriticalSection(m_section);
    }

    CTryLock(const CTryLock&) = delete;
    CTryLock& operator=(const CTryLock&) = delete;

    bool IsLocked() const { return m_locked; }

private:
    CRITICAL_SECTION* m_section;
    bool m_locked;
};
