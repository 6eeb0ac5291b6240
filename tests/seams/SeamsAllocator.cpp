// The allocation side of zellog_seams.dll: the library's operator new in every form and
// its import of the COM task allocator, counted and failed on demand.
#include "SeamsControl.h"

#include "common/Win32.h"

#include <objbase.h>
#include <stdlib.h>

#include <atomic>
#include <new>

// The library's import-table slots of the task allocator.
extern "C" {
// The assembler names bind these variables to the import slots themselves, so assigning to one
// redirects the calls made through it.
extern LPVOID(WINAPI* zel_imp_CoTaskMemAlloc)(SIZE_T) __asm__("__imp__CoTaskMemAlloc@4");
extern void(WINAPI* zel_imp_CoTaskMemFree)(LPVOID) __asm__("__imp__CoTaskMemFree@4");
}

namespace {

std::atomic<DWORD> g_armedThread(0);
std::atomic<long> g_count(0);
std::atomic<long> g_failAt(0);
std::atomic<int> g_failedKind(kZelSeamsNone);
std::atomic<DWORD> g_nothrowSparedThread(0);
std::atomic<long> g_live(0);
std::atomic<long> g_liveTask(0);

LPVOID(WINAPI* g_realTaskAlloc)(SIZE_T) = NULL;
void(WINAPI* g_realTaskFree)(LPVOID) = NULL;

// Decides for the operator new forms and the task allocator alike. A nothrow failure forced on
// another thread returns before the counting, so it changes neither the count nor the recorded
// kind.
bool ShouldFail(ZelSeamsAllocationKind kind)
{
    DWORD spared = g_nothrowSparedThread.load();
    if (kind == kZelSeamsNothrow && spared != 0 && spared != GetCurrentThreadId())
        return true;
    if (g_armedThread.load() != GetCurrentThreadId())
        return false;
    long n = ++g_count;
    // Exactly one allocation fails: with failAt 3 the third does and the fourth succeeds. As n
    // starts at 1, failAt 0 matches nothing.
    if (n != g_failAt.load())
        return false;
    g_failedKind.store(kind);
    return true;
}

void* Take(size_t size)
{
    // malloc(0) may return null, which operator new would take for exhausted memory, so an empty
    // request asks for one byte.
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
    if (ShouldFail(kZelSeamsTaskMemory))
        return NULL;
    // Task blocks come from the real allocator and must go back to it; only the live count is kept
    // here.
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

// Import slots may lie in read-only pages, so the page is made writable for the store and then
// given its former protection back.
template <typename Fn>
void Patch(Fn* slot, Fn replacement)
{
    DWORD old = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old);
    *slot = replacement;
    VirtualProtect(slot, sizeof(*slot), old, &old);
}

// Redirected while the DLL loads, before the library's first call.
struct TaskAllocatorRedirect {
    TaskAllocatorRedirect()
    {
        // The real functions are saved before the slots change; read afterwards, they would be the
        // wrappers, which would then call themselves without end.
        g_realTaskAlloc = zel_imp_CoTaskMemAlloc;
        g_realTaskFree = zel_imp_CoTaskMemFree;
        Patch(&zel_imp_CoTaskMemAlloc, &CountingTaskAlloc);
        Patch(&zel_imp_CoTaskMemFree, &CountingTaskFree);
    }
} g_redirect;

} // namespace

extern "C" {

void __cdecl ZelSeamsArmAllocations(long failAt)
{
    g_count.store(0);
    g_failAt.store(failAt);
    g_failedKind.store(kZelSeamsNone);
    // Stored last, so counting starts only once the counter, target and kind are set.
    g_armedThread.store(GetCurrentThreadId());
}

long __cdecl ZelSeamsDisarmAllocations()
{
    // Only the counting ends: the count and failed kind remain readable until the next arming.
    g_armedThread.store(0);
    return g_count.load();
}

int __cdecl ZelSeamsFailedAllocationKind()
{
    return g_failedKind.load();
}

void __cdecl ZelSeamsFailNothrowOnOtherThreads(int on)
{
    g_nothrowSparedThread.store(on ? GetCurrentThreadId() : 0);
}

long __cdecl ZelSeamsLiveBlocks()
{
    return g_live.load();
}

long __cdecl ZelSeamsLiveTaskBlocks()
{
    return g_liveTask.load();
}

} // extern "C"

void* operator new(size_t size)
{
    void* block = ShouldFail(kZelSeamsThrowing) ? NULL : Take(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](size_t size)
{
    // Forwards without asking ShouldFail itself, so an array allocation counts once.
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return ShouldFail(kZelSeamsNothrow) ? NULL : Take(size);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

// Every form of delete ends in Give, because every form of new takes its block from malloc through
// Take.
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, size_t) noexcept { Give(block); }
void operator delete[](void* block, size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
