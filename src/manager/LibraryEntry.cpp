// zellog.dll's entry function and its one export.
#include "common/BoundaryGuard.h"
#include "common/Win32.h"
#include "manager/CManagerSingleton.h"
#include "manager/CZelLogManagerBoundary.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        // Without memory for the manager now, GetLogManager tries again.
        CallGuardedVoid([] { CManagerSingleton::CreateAtAttach(); });
        break;
    case DLL_PROCESS_DETACH:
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
    return manager ? S_OK : E_OUTOFMEMORY;
}
