// ... and after it.
#include <windows.h>
#include "zellog.h"

static_assert(sizeof(ZelCaptureHandle) == sizeof(ULONG_PTR), "pointer-sized capture handle");
