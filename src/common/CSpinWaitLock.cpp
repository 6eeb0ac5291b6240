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
    // A sleeper has counted itself when it tries the lock: it makes every processor that
    // runs a thread of this process pass a full barrier first, so that an owner either
    // has freed the lock where this try sees it, or has yet to look at the sleepers and
    // sees this one (Leave frees without a barrier of its own). Not while the process
    // ends: nobody else runs then.
    auto take = [this, self] {
        if (!CZelProcessEnd::IsEnding())
            FlushProcessWriteBuffers();
        return Take(self);
    };
    for (;;) {
        bool taken = m_wake.SleepUnless(take, kSleepSliceMilliseconds);
        if (taken)
            return true;
        // The owner was ended with the process and never leaves.
        if (CZelProcessEnd::IsEnding())
            return false;
    }
}
