// zellog.dll's entry function and its one export.
#include "common/BoundaryGuard.h"
#include "common/CZelProcessEnd.h"
#include "common/Win32.h"
#include "manager/CManagerSingleton.h"
#include "manager/CZelLogManagerBoundary.h"

// The C runtime's own entry, which runs its start-up and teardown around DllMain.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

namespace {

void NTAPI ExitBeforeTheRuntime(PVOID, DWORD reason, PVOID);

} // namespace

// The loader calls the image's thread-storage callbacks before its entry point, also when
// the process ends, and the runtime's own (its thread-storage keys, its threads library)
// then take locks and free memory that an ended thread may have held. This one is first
// in the list (the linker orders .CRT$XL* by name, the runtime's begin at XLC).
extern "C" {
PIMAGE_TLS_CALLBACK zel_exit_callback __attribute__((section(".CRT$XLB"), used)) = ExitBeforeTheRuntime;
// The image's thread-storage directory, made by the runtime; it names the list.
extern const IMAGE_TLS_DIRECTORY _tls_used;
}

namespace {

void NTAPI ExitBeforeTheRuntime(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_PROCESS_DETACH || !CZelProcessEnd::IsEnding())
        return;
    CZelProcessEnd::EndAll();
    // The loader reads the list as it goes: ending it after this entry keeps the runtime's
    // callbacks out of the process's end.
    PIMAGE_TLS_CALLBACK* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(_tls_used.AddressOfCallBacks);
    while (*callback && *callback != ExitBeforeTheRuntime)
        ++callback;
    if (*callback)
        callback[1] = NULL;
}

} // namespace

// The DLL's entry point (the linker is told so). At process exit, which a non-null reserved
// argument tells, every other thread is gone already, wherever it was, holding whatever
// locks it held, the heap's among them: only what is pending is written (CZelProcessEnd),
// and the runtime's teardown (static destructors, its exit list, its locks and frees) is
// left out, as the process's memory goes with it. Everything else goes through the
// runtime as usual.
extern "C" BOOL WINAPI ZelLibraryEntry(HANDLE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved) {
        CZelProcessEnd::EndAll();
        return TRUE;
    }
    return DllMainCRTStartup(instance, reason, reserved);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        // Without memory for the manager now, GetLogManager tries again.
        CallGuardedVoid([] { CManagerSingleton::CreateAtAttach(); });
        break;
    case DLL_PROCESS_DETACH:
        // FreeLibrary: the orderly end (process exit never gets here). Writer threads are
        // waited for only until their signal, which needs no loader lock.
        CallGuardedVoid([] { CManagerSingleton::DestroyAtDetach(); });
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" ZELLOG_API ZelStatus ZELLOG_CDECL GetLogManager(IZelLogManager** out)
{
    // A null address would leave a reference that nobody can give back.
    if (!out)
        return E_POINTER;
    IZelLogManager* manager =
        CallGuarded<IZelLogManager*>(NULL, NULL, [] { return CManagerSingleton::Acquire(); });
    *out = manager;
    if (manager)
        return S_OK;
    // While the process ends no manager is made.
    return CZelProcessEnd::IsEnding() ? E_FAIL : E_OUTOFMEMORY;
}
