#pragma once

#include "seams/SeamsControl.h"
#include "zellog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// What the reliability tests' hosts, built apart from the library, take from the DLL they
// load.

// An export cast to its function type (through void*, which -Wcast-function-type allows);
// null when the DLL has none.
template <typename Fn>
Fn Proc(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The manager from the library's GetLogManager; null when there is no library, no export
// or no manager.
inline IZelLogManager* ManagerOf(HMODULE library)
{
    PFN_GetLogManager getLogManager = library ? Proc<PFN_GetLogManager>(library, "GetLogManager") : NULL;
    IZelLogManager* manager = NULL;
    if (!getLogManager || getLogManager(&manager) != 0)
        return NULL;
    return manager;
}

// The seams of zellog_seams.dll; each null in zellog.dll, which has none.
struct HostSeams {
    PFN_ZelSeamsHoldAt holdAt;
    PFN_ZelSeamsWaitUntilHeld waitUntilHeld;
    PFN_ZelSeamsRelease release;
};

inline HostSeams SeamsOf(HMODULE library)
{
    return {Proc<PFN_ZelSeamsHoldAt>(library, "ZelSeamsHoldAt"),
            Proc<PFN_ZelSeamsWaitUntilHeld>(library, "ZelSeamsWaitUntilHeld"),
            Proc<PFN_ZelSeamsRelease>(library, "ZelSeamsRelease")};
}
