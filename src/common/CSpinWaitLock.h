#pragma once

#include "common/Win32.h"

#include <atomic>

// A lock for short work that several threads may want at once, such as the records of one
// log. A thread that finds it taken spins for a moment, then yields, and only then sleeps.
// A critical section under contention hands itself to a thread that sleeps on it and
// stays unused until that thread has woken (under Wine tens of microseconds, for a record
// of two); here whichever thread comes next takes the lock as soon as it is free, and a
// sleeper is only woken to try again.
//
// Re-entered by its owner, like a critical section. Built ready (nothing to initialise)
// and holds no system object, so it needs no deletion and nothing of it is left to
// release when Windows ends its owner at process exit.
class CSpinWaitLock {
public:
    CSpinWaitLock();

    CSpinWaitLock(const CSpinWaitLock&) = delete;
    CSpinWaitLock& operator=(const CSpinWaitLock&) = delete;

    void Enter();
    // Takes the lock only if that needs no wait; false, and nothing taken, otherwise.
    bool TryEnter();
    void Leave();

    // Holds the lock for its lifetime; released on every way out.
    class Holder {
    public:
        explicit Holder(CSpinWaitLock& lock) : m_lock(lock) { m_lock.Enter(); }
        ~Holder() { m_lock.Leave(); }

        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        CSpinWaitLock& m_lock;
    };

private:
    bool Take(DWORD self);
    void WaitFor(DWORD self);
    void SleepUntilTaken(DWORD self);
    void WakeSleeper();

    // The owner's thread id; 0 while free (no thread has the id 0).
    std::atomic<DWORD> m_owner;
    long m_depth;
    // Threads asleep on m_wake, or about to be.
    std::atomic<long> m_sleepers;
    SRWLOCK m_sleepLock;
    CONDITION_VARIABLE m_wake;
};
