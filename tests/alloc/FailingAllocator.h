#pragma once

// Allocation failure on demand, for a test program that links the library's internals.
// The program's global operator new (every form) and its import of CoTaskMemAlloc and
// CoTaskMemFree are replaced: allocations made on the armed thread are counted, and
// the Nth one fails the way its kind fails. A throwing operator new throws
// std::bad_alloc; a nothrow operator new and CoTaskMemAlloc return null.
namespace FailingAllocator {

enum Kind { kNone, kThrowing, kNothrow, kTaskMemory };

// Replaces the task allocator in this program's import table; once, before any Arm.
void HookTaskAllocator();

// Counts the allocations of the calling thread from now on and fails the failAt-th
// (1-based); 0 counts without failing.
void Arm(long failAt);
// Stops counting and returns the number of allocations counted since Arm.
long Disarm();
// The kind of the allocation that failed in the last armed run; kNone if none did.
Kind FailedKind();

// While on, every nothrow operator new returns null on every thread but the one that
// switched it on.
void FailNothrowOnOtherThreads(bool on);

// Blocks taken and not yet given back, on all threads; only differences mean anything.
long LiveBlocks();
long LiveTaskBlocks();

} // namespace FailingAllocator
