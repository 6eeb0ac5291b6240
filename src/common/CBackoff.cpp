#include "common/CBackoff.h"

#include "common/CZelProcessEnd.h"
#include "common/Win32.h"

namespace {

// About 10 us of spinning (a pause is some 30 ns on current processors), as long as a
// synchronous record holds its log; then about a millisecond of yielding the processor
// to whichever thread is at work (a yield costs about a microsecond under Wine); then
// sleep.
const int kSpinRounds = 400;
const int kYieldRounds = 1000;

} // namespace

bool CBackoff::Sleeping() const
{
    return m_round >= kSpinRounds + kYieldRounds;
}

bool CBackoff::SpinOrYield()
{
    if (Sleeping() || CZelProcessEnd::IsEnding())
        return false;
    if (m_round++ < kSpinRounds)
        YieldProcessor();
    else
        SwitchToThread();
    return true;
}

bool CBackoff::Spin()
{
    if (m_round >= kSpinRounds || CZelProcessEnd::IsEnding())
        return false;
    ++m_round;
    YieldProcessor();
    return true;
}

bool CBackoff::Pause()
{
    if (SpinOrYield())
        return true;
    if (CZelProcessEnd::IsEnding())
        return false;
    Sleep(1);
    return true;
}
