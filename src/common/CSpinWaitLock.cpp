#include "common/CSpinWaitLock.h"

#include "common/CBackoff.h"

namespace {

// A sleeper looks again at least this often, so that a wake it missed costs no more.
const DWORD kSleepSliceMilliseconds = 5;

} // namespace

CSpinWaitLock::CSpinWaitLock() : m_beforeOwner(), m_owner(0), m_afterOwner(), m_depth(0) {}

bool CSpinWaitLock::WaitFor(DWORD self)
{
    CBackoff backoff;
    while (backoff.SpinOrYield()) {
        // Read before the exchange, so that spinning threads share the line instead of
        // taking it from each other.
        if (m_owner.load(std::memory_order_relaxed) == 0 && Take(self))
            return true;
    }
    for (;;) {
        bool taken = m_wake.SleepUnless([this, self] { return Take(self); }, kSleepSliceMilliseconds);
        if (taken)
            return true;
        // The owner was ended with the process and never leaves.
        if (CZelProcessEnd::IsEnding())
            return false;
    }
}
