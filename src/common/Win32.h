// The one place where the library includes <windows.h>.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// ntdll's: true once the process has begun to end (every other thread is gone by then).
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);
