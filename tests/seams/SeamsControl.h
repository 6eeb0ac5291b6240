#pragma once

// The control functions that zellog_seams.dll exports beside GetLogManager, for the tests
// that drive it from a host of their own. zellog.dll has none of them.

// Allocation failure. Counts the allocations that the library makes on the calling
// thread (every operator new, nothrow included, and the COM task allocator) and fails
// the failAt-th, 1-based, the way its kind fails: a throwing operator new throws
// std::bad_alloc, a nothrow one and CoTaskMemAlloc return null. failAt 0 only counts.
typedef void(__cdecl* PFN_ZelSeamsArmAllocations)(long failAt);
// Stops counting; returns the allocations counted since the arming.
typedef long(__cdecl* PFN_ZelSeamsDisarmAllocations)();
// The kind of the allocation failed since the arming, one of ZelSeamsAllocationKind.
typedef int(__cdecl* PFN_ZelSeamsFailedAllocationKind)();
// While on, every nothrow operator new fails on every thread but the calling one.
typedef void(__cdecl* PFN_ZelSeamsFailNothrowOnOtherThreads)(int on);
// Blocks from operator new, and from the task allocator, not given back yet, on every
// thread: only differences mean anything.
typedef long(__cdecl* PFN_ZelSeamsLiveBlocks)();
typedef long(__cdecl* PFN_ZelSeamsLiveTaskBlocks)();

enum ZelSeamsAllocationKind { kZelSeamsNone, kZelSeamsThrowing, kZelSeamsNothrow, kZelSeamsTaskMemory };

// Seams (src/common/Seams.h), by the number of their point: the next thread that reaches
// the point after HoldAt waits there until Release; WaitUntilHeld returns nonzero once a
// thread waits there, or 0 after timeoutMs.
typedef void(__cdecl* PFN_ZelSeamsHoldAt)(int point);
typedef int(__cdecl* PFN_ZelSeamsWaitUntilHeld)(int point, unsigned long timeoutMs);
typedef void(__cdecl* PFN_ZelSeamsRelease)(int point);
// Moves the clock the library reads for daily rotation by this many 100 ns ticks.
typedef void(__cdecl* PFN_ZelSeamsShiftTime)(long long ticks);
// How often the point was reached since the library was loaded.
typedef long(__cdecl* PFN_ZelSeamsCount)(int point);
