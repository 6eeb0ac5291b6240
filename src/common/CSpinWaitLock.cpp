#include "common/CSpinWaitLock.h"

namespace {

// About 10 us of spinning (a pause is some 30 ns on current processors), as long as a
// synchronous record holds its log; then up to about 25 us of yielding the processor to
// whichever thread holds the lock; then sleep.
const int kSpinRounds = 400;
const int kYieldRounds = 20;
// A sleeper looks again at least this often, so that a wake it missed costs no more.
const DWORD kSleepSliceMilliseconds = 5;

} // namespace

void CSpinWaitLock::EndProcessIfEnding()
{
    if (!RtlDllShutdownInProgress())
        return;
    DWORD code = 0;
    if (!GetExitCodeProcess(GetCurrentProcess(), &code) || code == STILL_ACTIVE)
        code = 0;
    TerminateProcess(GetCurrentProcess(), code);
}

CSpinWaitLock::CSpinWaitLock()
    : m_beforeOwner(), m_owner(0), m_afterOwner(), m_depth(0), m_sleepers(0), m_sleepLock(SRWLOCK_INIT)
{
    InitializeConditionVariable(&m_wake);
}

void CSpinWaitLock::WaitFor(DWORD self)
{
    for (int round = 0; round < kSpinRounds; ++round) {
        YieldProcessor();
        // Read before the exchange, so that spinning threads share the line instead of
        // taking it from each other.
        if (m_owner.load(std::memory_order_relaxed) == 0 && Take(self))
            return;
    }
    for (int round = 0; round < kYieldRounds; ++round) {
        SwitchToThread();
        if (m_owner.load(std::memory_order_relaxed) == 0 && Take(self))
            return;
    }
    EndProcessIfEnding();
    SleepUntilTaken(self);
}

void CSpinWaitLock::SleepUntilTaken(DWORD self)
{
    AcquireSRWLockExclusive(&m_sleepLock);
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!Take(self))
        SleepConditionVariableSRW(&m_wake, &m_sleepLock, kSleepSliceMilliseconds, 0);
    m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
    ReleaseSRWLockExclusive(&m_sleepLock);
}

// The sleep lock is passed through first: a sleeper that counted itself is either asleep
// by then or has yet to look at the owner, which is free.
void CSpinWaitLock::WakeSleeper()
{
    AcquireSRWLockExclusive(&m_sleepLock);
    ReleaseSRWLockExclusive(&m_sleepLock);
    WakeConditionVariable(&m_wake);
}
