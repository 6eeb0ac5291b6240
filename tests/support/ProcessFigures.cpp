/*
 * Measures the process with one direct system query per figure, and falls back to a walk over
 * handle values or address space when the query fails or answers zero.
 */
#include "ProcessFigures.h"

#include "common/Win32.h"

#include <psapi.h>

namespace {

// Handle values are multiples of 4, handed out lowest free first.
const ULONG_PTR kHandleWalkLimit = 0x4000;

} // namespace

unsigned long OpenHandleCount()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return count;
    unsigned long open = 0;
    // Tries 4, 8 and so on up to 0x3FFC, 4095 values in all; a handle above that is not counted.
    for (ULONG_PTR value = 4; value < kHandleWalkLimit; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++open;
    }
    return open;
}

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    // The size tells the call that the extended structure, which has PrivateUsage, was passed
    // behind the cast.
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof(counters)) &&
        counters.PrivateUsage > 0)
        return counters.PrivateUsage;

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    ULONG_PTR address = reinterpret_cast<ULONG_PTR>(system.lpMinimumApplicationAddress);
    ULONG_PTR end = reinterpret_cast<ULONG_PTR>(system.lpMaximumApplicationAddress);
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    while (address < end &&
           VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region)) == sizeof(region)) {
        // Reserved regions, mapped files and program images are left out of the sum.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        ULONG_PTR next = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
        // A sum that wraps past the top of the address space would otherwise restart the walk.
        if (next <= address)
            break;
        address = next;
    }
    return total;
}
