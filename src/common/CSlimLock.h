#pragma once

#include "common/Win32.h"

// The owner of a slim reader/writer lock, for locks that must be safe at any moment of the
// process's life: it is ready without initialisation (a static one is ready before any
// constructor runs) and needs no deletion, so static destruction at process exit, after
// Windows has ended the other threads wherever they were, has nothing to release.
// Not recursive.
class CSlimLock {
public:
    constexpr CSlimLock() : m_lock(SRWLOCK_INIT) {}

    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    // Holds the lock exclusively for its lifetime; released on every way out.
    class Exclusive {
    public:
        explicit Exclusive(CSlimLock& lock) : m_lock(&lock.m_lock) { AcquireSRWLockExclusive(m_lock); }
        ~Exclusive() { ReleaseSRWLockExclusive(m_lock); }

        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        SRWLOCK* m_lock;
    };

private:
    SRWLOCK m_lock;
};
