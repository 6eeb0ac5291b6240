// The seams of zellog_seams.dll (src/common/Seams.h): a point can hold the next thread
// that reaches it until the test lets it go.
#include "SeamsControl.h"

#include "common/Seams.h"
#include "common/Win32.h"

#include <atomic>

namespace {

// A held thread waits at most this long, so a test that fails cannot hang the library.
const DWORD kHoldLimitMs = 30000;

struct PointHold {
    std::atomic<bool> armed{false};
    HANDLE held = CreateEventW(NULL, TRUE, FALSE, NULL);
    HANDLE go = CreateEventW(NULL, TRUE, FALSE, NULL);
};

PointHold g_points[Seams::kPointCount];
std::atomic<long> g_counts[Seams::kPointCount];
std::atomic<long long> g_timeShift(0);

PointHold* At(int point)
{
    return point >= 0 && point < Seams::kPointCount ? &g_points[point] : NULL;
}

} // namespace

void Seams::Reached(Point point, const void*)
{
    PointHold* hold = At(point);
    if (hold)
        ++g_counts[point];
    if (!hold || !hold->armed.exchange(false))
        return;
    SetEvent(hold->held);
    WaitForSingleObject(hold->go, kHoldLimitMs);
}

void Seams::AdjustTime(unsigned long long* systemTicks)
{
    *systemTicks += static_cast<unsigned long long>(g_timeShift.load());
}

bool Seams::Refuses(Point, const void*)
{
    return false;
}

extern "C" {

void __cdecl ZelSeamsHoldAt(int point)
{
    if (PointHold* hold = At(point)) {
        ResetEvent(hold->held);
        ResetEvent(hold->go);
        hold->armed.store(true);
    }
}

int __cdecl ZelSeamsWaitUntilHeld(int point, unsigned long timeoutMs)
{
    PointHold* hold = At(point);
    return hold && WaitForSingleObject(hold->held, timeoutMs) == WAIT_OBJECT_0;
}

void __cdecl ZelSeamsRelease(int point)
{
    if (PointHold* hold = At(point))
        SetEvent(hold->go);
}

void __cdecl ZelSeamsShiftTime(long long ticks)
{
    g_timeShift.store(ticks);
}

long __cdecl ZelSeamsCount(int point)
{
    return At(point) ? g_counts[point].load() : 0;
}

} // extern "C"
