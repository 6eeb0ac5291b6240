#pragma once

#include "common/CSlimLock.h"
#include "common/CZelProcessEnd.h"
#include "common/Win32.h"

#include <atomic>

// Where threads sleep until a condition holds, and the threads that make it hold wake
// them: a slim lock and a condition variable, in user mode, so that waking a sleeper
// costs no call into the system when nobody sleeps (under Wine a kernel event is a round
// trip to its server every time).
//
// A sleeper counts itself before it looks at the condition; a waker changes what the
// condition reads with a sequentially consistent operation (or follows the change with a
// fence), then looks at the count, so one of the two always sees the other, and a wake is
// never lost to a sleeper that was about to sleep.
// Sleeps come in slices all the same, so that a sleeper looks again now and then.
//
// While the process ends nobody else can make a condition hold: a sleep only looks, and
// a wake does nothing (a sleeper ended by Windows may have left the lock held).
class CWaitPoint {
public:
    CWaitPoint() : m_sleepers(0) { InitializeConditionVariable(&m_condition); }

    CWaitPoint(const CWaitPoint&) = delete;
    CWaitPoint& operator=(const CWaitPoint&) = delete;

    // Sleeps at most one slice of milliseconds unless holds() is true; returns holds().
    template <typename Condition>
    bool SleepUnless(Condition holds, DWORD milliseconds)
    {
        if (CZelProcessEnd::IsEnding())
            return holds();
        AcquireSRWLockExclusive(&m_lock.m_lock);
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        bool held = holds();
        if (!held) {
            SleepConditionVariableSRW(&m_condition, &m_lock.m_lock, milliseconds, 0);
            held = holds();
        }
        m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
        ReleaseSRWLockExclusive(&m_lock.m_lock);
        return held;
    }

    // After the change a sleeper waits for: wakes one sleeper, or all of them. Costs a
    // load when nobody sleeps.
    void WakeOne() { Wake(false); }
    void WakeAll() { Wake(true); }

private:
    void Wake(bool all)
    {
        if (m_sleepers.load(std::memory_order_seq_cst) == 0 || CZelProcessEnd::IsEnding())
            return;
        // Passed through first: a sleeper that counted itself is asleep by then, or has
        // yet to look at the condition, which holds.
        AcquireSRWLockExclusive(&m_lock.m_lock);
        ReleaseSRWLockExclusive(&m_lock.m_lock);
        if (all)
            WakeAllConditionVariable(&m_condition);
        else
            WakeConditionVariable(&m_condition);
    }

    CSlimLock m_lock;
    CONDITION_VARIABLE m_condition;
    std::atomic<long> m_sleepers;
};
