// What zellog_seams.dll exports beside GetLogManager, for hosts that drive the library
// through its boundary and need it to stop at a seam.
#include "seams/SeamControl.h"

#include "common/Win32.h"

namespace {

struct Hold {
    ZelSeamPoint point;
    HANDLE reached;
    LONG taken;
};

Hold g_hold = {};

// The first thread that reaches the point says so and stays there for good, as a thread
// that the process's exit will end at that very place.
void HoldThere(ZelSeamPoint point, const void*, void* context)
{
    Hold* hold = static_cast<Hold*>(context);
    if (point != hold->point || InterlockedExchange(&hold->taken, 1) != 0)
        return;
    SetEvent(hold->reached);
    for (;;)
        Sleep(INFINITE);
}

} // namespace

// Stops the first thread that reaches the point and signals the event (the caller's).
extern "C" void ZelSeamsHoldAt(int point, HANDLE reached)
{
    g_hold.point = static_cast<ZelSeamPoint>(point);
    g_hold.reached = reached;
    g_hold.taken = 0;
    SeamControl::SetHandler(HoldThere, &g_hold);
}

extern "C" long ZelSeamsCount(int point)
{
    return SeamControl::Count(static_cast<ZelSeamPoint>(point));
}
