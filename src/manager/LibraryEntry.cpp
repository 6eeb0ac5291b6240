// zellog.dll's entry function and its one export.
#include "manager/CZelLogManager.h"

#include "common/Win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        // A failure here must not leave the entry function; GetLogManager tries again.
        try {
            CZelLogManager::GetOrCreateInstance();
        } catch (...) {
        }
        break;
    case DLL_PROCESS_DETACH:
        // A reserved argument tells that the process is ending: every other thread is
        // gone already, wherever it was, and only what is pending must still be written.
        if (reserved)
            CZelLogManager::OnProcessExit();
        else
            CZelLogManager::DestroyInstance();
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
    CZelLogManager* manager = CZelLogManager::GetOrCreateInstance();
    manager->AddRef();
    *out = manager;
    return S_OK;
}
