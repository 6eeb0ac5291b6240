/*
 * Sends global new and delete, and the program's imported task allocator calls, through one shared
 * check, ShouldFail, before they reach malloc or the real CoTaskMemAlloc. Arm resets the counter
 * and records the calling thread, allocations on that thread then raise the counter until the
 * chosen one fails, and Disarm returns the total. The live-block counters run apart from arming
 * and cover all threads, which is why the shared state is atomic.
 */
#include "FailingAllocator.h"

#include "common/Win32.h"

#include <objbase.h>
#include <stdlib.h>

#include <atomic>
#include <new>

// The import-table slots through which this program, the library's code included, calls
// the task allocator.
extern "C" {
// The labels bind these names to the linker's own stdcall import symbols; @4 is the four bytes of
// arguments, so they fit 32-bit x86 only.
extern LPVOID(WINAPI* zel_imp_CoTaskMemAlloc)(SIZE_T) __asm__("__imp__CoTaskMemAlloc@4");
extern void(WINAPI* zel_imp_CoTaskMemFree)(LPVOID) __asm__("__imp__CoTaskMemFree@4");
}

namespace {

// Zero means disarmed, since no running thread has that id.
std::atomic<DWORD> g_armedThread(0);
std::atomic<long> g_count(0);
std::atomic<long> g_failAt(0);
std::atomic<int> g_failedKind(FailingAllocator::kNone);
std::atomic<DWORD> g_nothrowSparedThread(0);
std::atomic<long> g_live(0);
std::atomic<long> g_liveTask(0);

LPVOID(WINAPI* g_realTaskAlloc)(SIZE_T) = NULL;
void(WINAPI* g_realTaskFree)(LPVOID) = NULL;

bool ShouldFail(FailingAllocator::Kind kind)
{
    // Tested before the armed thread, so a failure here neither raises the count nor changes the
    // recorded kind.
    DWORD spared = g_nothrowSparedThread.load();
    if (kind == FailingAllocator::kNothrow && spared != 0 && spared != GetCurrentThreadId())
        return true;
    if (g_armedThread.load() != GetCurrentThreadId())
        return false;
    long n = ++g_count;
    // Equality makes one allocation fail, not all later ones: with failAt 3, the third fails and
    // the fourth succeeds. The count starts at 1, so 0 never matches.
    if (n != g_failAt.load())
        return false;
    g_failedKind.store(kind);
    return true;
}

void* Take(size_t size)
{
    // malloc(0) may return null, which callers would take for a failure.
    void* block = malloc(size ? size : 1);
    if (block)
        ++g_live;
    return block;
}

void Give(void* block)
{
    if (!block)
        return;
    --g_live;
    free(block);
}

LPVOID WINAPI CountingTaskAlloc(SIZE_T size)
{
    if (ShouldFail(FailingAllocator::kTaskMemory))
        return NULL;
    LPVOID block = g_realTaskAlloc(size);
    if (block)
        ++g_liveTask;
    return block;
}

void WINAPI CountingTaskFree(LPVOID block)
{
    if (block)
        --g_liveTask;
    g_realTaskFree(block);
}

template <typename Fn>
void Patch(Fn* slot, Fn replacement)
{
    DWORD old = 0;
    // The import table may be mapped read-only, so the write needs the page opened first.
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old);
    *slot = replacement;
    VirtualProtect(slot, sizeof(*slot), old, &old);
}

} // namespace

namespace FailingAllocator {

void HookTaskAllocator()
{
    // A second pass would save the counting hooks as the real functions, and they would then call
    // themselves without end.
    if (g_realTaskAlloc)
        return;
    g_realTaskAlloc = zel_imp_CoTaskMemAlloc;
    g_realTaskFree = zel_imp_CoTaskMemFree;
    Patch(&zel_imp_CoTaskMemAlloc, &CountingTaskAlloc);
    Patch(&zel_imp_CoTaskMemFree, &CountingTaskFree);
}

void Arm(long failAt)
{
    g_count.store(0);
    g_failAt.store(failAt);
    g_failedKind.store(kNone);
    g_armedThread.store(GetCurrentThreadId());
}

long Disarm()
{
    g_armedThread.store(0);
    return g_count.load();
}

Kind FailedKind()
{
    return static_cast<Kind>(g_failedKind.load());
}

void FailNothrowOnOtherThreads(bool on)
{
    g_nothrowSparedThread.store(on ? GetCurrentThreadId() : 0);
}

long LiveBlocks()
{
    return g_live.load();
}

long LiveTaskBlocks()
{
    return g_liveTask.load();
}

} // namespace FailingAllocator

void* operator new(size_t size)
{
    void* block = ShouldFail(FailingAllocator::kThrowing) ? NULL : Take(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](size_t size)
{
    // Forwarding keeps an array allocation counted once.
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return ShouldFail(FailingAllocator::kNothrow) ? NULL : Take(size);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

// Every form ends in Give, because all blocks come from Take's malloc.
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, size_t) noexcept { Give(block); }
void operator delete[](void* block, size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
