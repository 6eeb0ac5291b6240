// The public header must compile ahead of <windows.h> ...
#include "zellog.h"
#include <windows.h>

static_assert(ZELLOG_E_FAIL == E_FAIL && ZELLOG_E_POINTER == E_POINTER, "same values as Windows");
static_assert(ZELLOG_E_INVALIDARG == E_INVALIDARG && ZELLOG_E_OUTOFMEMORY == E_OUTOFMEMORY, "same values");
