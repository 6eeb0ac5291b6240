// What zellog.dll does about the MinGW runtime that it links statically (libgcc's unwinder
// and emulated TLS, and libstdc++), so that each of its exceptions finds its frames in any
// host, and a FreeLibrary leaves nothing of the runtime behind.
//
// The DLL is linked with --wrap for the symbols below (cmake/ZellogStaticRuntime.cmake,
// which also names the GCC whose runtime this was made for): the runtime's own references
// reach these functions, which reach the originals as __real_... Nothing in the library
// calls them, and the DLL's link fails if the runtime does not refer to each.
//
// - GetModuleHandleA: the start-up code hands the module's unwind tables to
//   libgcc_s_dw2-1.dll whenever that DLL is already in the process (a MinGW host built with
//   the shared runtime), but this module throws through its own static unwinder, which then
//   knows none of its frames: the first exception inside the DLL, even one caught there,
//   would end the host. Telling the start-up code that the DLL is not there keeps the
//   tables here.
// - __register_frame_info: the start-up code's first call, at attach, on the loader's
//   thread. Registering the tables creates the semaphore of the unwinder's lock; the first
//   thread-local variable used creates the semaphore of the emulated TLS and its TLS index
//   (every exception uses one). libgcc never closes or frees any of them: one semaphore and
//   one TLS index per load, which ends the host once the process's TLS indexes run out.
//   So the emulated TLS is set up here too, and what both create meanwhile is noted.
// - __deregister_frame_info: the runtime's last call when the DLL is freed. Afterwards no
//   code of the DLL runs again, so the noted semaphores are closed, the TLS index freed and
//   libstdc++'s emergency exception pool (about 19 KB of heap) given back. Not when the
//   process ends: then the system takes them back, and the exit path frees nothing.
// - std::terminate: libstdc++'s default handler prints the exception's demangled type to
//   the host's standard error, which links the runtime's demangler (some 40 KB of the
//   DLL) and would be a diagnostic of the library's own, which it writes none of. Here
//   it ends the process as the default does, by abort, without the message. No path of
//   the library reaches it: no exception leaves a slot.
// Each noted semaphore is protected from closing as it is made, so nobody else can close
// it, and at FreeLibrary it is closed only if it still carries that mark: a value that
// someone else closed may since name a handle of theirs. A TLS index carries no mark and
// has no owner that can be asked; it is freed as noted, as only the runtime holds its
// number and the runtime never frees it.
// What stays: the emulated-TLS block (about 200 bytes) of a thread that is still running
// when another thread frees the DLL, if it used the block: the thread that loaded the DLL,
// or one that threw inside it. The thread that frees the DLL gives its own block back.
#include "common/Win32.h"

#include <stdlib.h>
#include <string.h>

// The library's own predicate (CZelProcessEnd) is not in every DLL this file is built into.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace __gnu_cxx {
void __freeres() throw();

// The runtime's own terminate handler names the exception's type through the demangler,
// which brings a printf with a floating-point formatter into the DLL (some 40 KB). No
// exception reaches it (every slot turns them into statuses), so ending at once will do.
void __verbose_terminate_handler()
{
    abort();
}
} // namespace __gnu_cxx

namespace {

const char kSharedLibgcc[] = "libgcc_s_dw2-1.dll";

typedef HMODULE(WINAPI* GetModuleHandleAFn)(LPCSTR);
typedef HANDLE(WINAPI* CreateSemaphoreWFn)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);
typedef DWORD(WINAPI* TlsAllocFn)(void);

// Written by the loader's thread at attach and read by it at detach. The runtime creates
// two semaphores and one TLS index there; more would mean a runtime that also closes
// what it makes, so nothing beyond these is taken note of, or protected.
bool g_settingUp = false;
HANDLE g_semaphores[2];
unsigned g_semaphoreCount = 0;
DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;

// A thread-local variable of the DLL's own, used once to set up the emulated TLS.
__thread int g_firstThreadLocal;

} // namespace

struct object;

extern "C" {

// The import table slots as the runtime's objects refer to them.
extern GetModuleHandleAFn realGetModuleHandleA __asm__("___real__imp__GetModuleHandleA@4");
extern CreateSemaphoreWFn realCreateSemaphoreW __asm__("___real__imp__CreateSemaphoreW@16");
extern TlsAllocFn realTlsAlloc __asm__("___real__imp__TlsAlloc@0");

void __real___register_frame_info(const void* begin, struct object* ob);
void* __real___deregister_frame_info(const void* begin);

static HMODULE WINAPI StaticRuntimeGetModuleHandleA(LPCSTR name)
{
    if (name && _stricmp(name, kSharedLibgcc) == 0)
        return NULL;
    return realGetModuleHandleA(name);
}

// Notes a semaphore of the runtime's once it is protected from other closers; one that
// cannot be protected is left to the runtime (one handle), as its value could not be
// told from someone else's later.
static HANDLE WINAPI StaticRuntimeCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                                                   LPCWSTR name)
{
    HANDLE semaphore = realCreateSemaphoreW(attributes, initial, maximum, name);
    if (g_settingUp && semaphore && g_semaphoreCount < sizeof(g_semaphores) / sizeof(g_semaphores[0]) &&
        SetHandleInformation(semaphore, HANDLE_FLAG_PROTECT_FROM_CLOSE, HANDLE_FLAG_PROTECT_FROM_CLOSE))
        g_semaphores[g_semaphoreCount++] = semaphore;
    return semaphore;
}

// Closes a noted semaphore if it still carries the mark given at creation. Without it, the
// value may have been closed by someone who took the mark off first, and reused since.
static void CloseRuntimeSemaphore(HANDLE semaphore)
{
    DWORD flags = 0;
    if (!GetHandleInformation(semaphore, &flags) || !(flags & HANDLE_FLAG_PROTECT_FROM_CLOSE))
        return;
    if (SetHandleInformation(semaphore, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0))
        CloseHandle(semaphore);
}

static DWORD WINAPI StaticRuntimeTlsAlloc(void)
{
    DWORD index = realTlsAlloc();
    if (g_settingUp && g_tlsIndex == TLS_OUT_OF_INDEXES)
        g_tlsIndex = index;
    return index;
}

// The wrapped import slots: pointers, as the slots they stand for.
GetModuleHandleAFn wrapGetModuleHandleA __asm__("___wrap__imp__GetModuleHandleA@4") = StaticRuntimeGetModuleHandleA;
CreateSemaphoreWFn wrapCreateSemaphoreW __asm__("___wrap__imp__CreateSemaphoreW@16") = StaticRuntimeCreateSemaphoreW;
TlsAllocFn wrapTlsAlloc __asm__("___wrap__imp__TlsAlloc@0") = StaticRuntimeTlsAlloc;

void __wrap___register_frame_info(const void* begin, struct object* ob)
{
    g_settingUp = true;
    __real___register_frame_info(begin, ob);
    *static_cast<volatile int*>(&g_firstThreadLocal) = 1;
    g_settingUp = false;
}

void* __wrap___deregister_frame_info(const void* begin)
{
    void* ob = __real___deregister_frame_info(begin);
    if (RtlDllShutdownInProgress())
        return ob;
    while (g_semaphoreCount > 0)
        CloseRuntimeSemaphore(g_semaphores[--g_semaphoreCount]);
    if (g_tlsIndex != TLS_OUT_OF_INDEXES)
        TlsFree(g_tlsIndex);
    g_tlsIndex = TLS_OUT_OF_INDEXES;
    __gnu_cxx::__freeres();
    return ob;
}

} // extern "C"
