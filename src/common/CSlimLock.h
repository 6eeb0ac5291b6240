#pragma once

#include "common/CZelProcessEnd.h"
#include "common/Win32.h"

// The owner of a slim reader/writer lock, the library's one kind of SRW lock: ready
// without initialisation (a static one is ready before any constructor runs) and needing
// no deletion, so static destruction has nothing to release. Not recursive.
class CSlimLock {
public:
    constexpr CSlimLock() : m_lock(SRWLOCK_INIT) {}

    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    // Holds the lock exclusively for its lifetime; released on every way out. While the
    // process ends it only tries (see CZelProcessEnd): the caller looks at Held.
    class Exclusive {
    public:
        explicit Exclusive(CSlimLock& lock) : m_lock(&lock.m_lock), m_held(CZelProcessEnd::Enter(m_lock)) {}
        ~Exclusive()
        {
            if (m_held)
                ReleaseSRWLockExclusive(m_lock);
        }

        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

        bool Held() const { return m_held; }

    private:
        SRWLOCK* m_lock;
        bool m_held;
    };

private:
    friend class CWaitPoint;
    SRWLOCK m_lock;
};
