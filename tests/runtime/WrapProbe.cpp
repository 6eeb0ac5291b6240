// Built into DLLs of zellog's build whose link must fail (tests/CMakeLists.txt): each wraps
// CreateSemaphoreA's import slot, which the static runtime never refers to, and defines the
// replacement as StaticRuntime.cpp does.
#include "common/Win32.h"

typedef HANDLE(WINAPI* CreateSemaphoreAFn)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCSTR);

static HANDLE WINAPI NoSemaphore(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCSTR)
{
    return NULL;
}

extern "C" {
CreateSemaphoreAFn wrapCreateSemaphoreA __asm__("___wrap__imp__CreateSemaphoreA@16") = NoSemaphore;
}
