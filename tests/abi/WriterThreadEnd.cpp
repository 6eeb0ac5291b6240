// A DLL's writer thread start function for the build's check of how it ends
// (cmake/CheckWriterThreadEnd.cmake): with ZELLOG_TAIL_JUMP as the library writes it, its
// last instruction the jump into SetEvent; without, SetEvent called and returned from.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

HANDLE g_stopped;

extern "C" __declspec(dllexport) DWORD WINAPI ZelWriterThreadStart(LPVOID);

#if ZELLOG_TAIL_JUMP
extern "C" __attribute__((optimize("O2", "optimize-sibling-calls"), noinline)) DWORD WINAPI
ZelWriterThreadStart(LPVOID)
{
    return SetEvent(g_stopped);
}
#else
extern "C" __attribute__((noinline)) DWORD WINAPI ZelWriterThreadStart(LPVOID)
{
    SetEvent(g_stopped);
    return 0;
}
#endif
