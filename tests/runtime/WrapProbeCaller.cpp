// The DLL's own code refers to the wrapped slot (WrapProbe.cpp): that is no reference of
// the runtime's, so the link must fail all the same.
#include "common/Win32.h"

extern "C" HANDLE __cdecl ProbeOwnSemaphore()
{
    return CreateSemaphoreA(NULL, 0, 1, NULL);
}
