/*
 * Keeps the test controls behind the library's seams in process-wide atomics, so one thread can
 * set them while others pass through. Reached counts a point before calling the handler, and
 * AdjustTime and Refuses apply the shift and refusals set through SeamControl.
 */
#include "seams/SeamControl.h"

#include <atomic>

namespace {

std::atomic<SeamControl::Handler> g_handler(nullptr);
std::atomic<void*> g_context(nullptr);
std::atomic<long> g_counts[Seams::kPointCount];
std::atomic<long long> g_timeShift(0);
std::atomic<long> g_refusals[Seams::kPointCount];

} // namespace

void Seams::Reached(Point point, const void* subject)
{
    if (point >= 0 && point < kPointCount)
        ++g_counts[point];
    SeamControl::Handler handler = g_handler.load();
    if (handler)
        handler(point, subject, g_context.load());
}

void Seams::AdjustTime(unsigned long long* systemTicks)
{
    *systemTicks += static_cast<unsigned long long>(g_timeShift.load());
}

bool Seams::Refuses(Point point, const void*)
{
    if (point < 0 || point >= kPointCount)
        return false;
    // Counted down to 0; one refusal each time the step comes.
    long left = g_refusals[point].load();
    // A failed exchange reloads left, so concurrent callers each take a different refusal. With 2
    // set, the calls return true, true, then false.
    while (left > 0 && !g_refusals[point].compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

namespace SeamControl {

void Refuse(Seams::Point point, long times)
{
    g_refusals[point].store(times);
}

long RefusalsLeft(Seams::Point point)
{
    return g_refusals[point].load();
}

void ShiftTime(long long ticks)
{
    g_timeShift.store(ticks);
}


void SetHandler(Handler handler, void* context)
{
    // Cleared first, so a thread loading the handler between these stores finds none.
    g_handler.store(nullptr);
    g_context.store(context);
    g_handler.store(handler);
}

long Count(Seams::Point point)
{
    return g_counts[point].load();
}

void Reset()
{
    // The handler, time shift and pending refusals stay as they are.
    for (std::atomic<long>& count : g_counts)
        count.store(0);
}

} // namespace SeamControl
