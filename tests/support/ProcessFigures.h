#pragma once

#include <stddef.h>

// Figures of the running process that show leaks from outside the library.

// The number of open handles. GetProcessHandleCount where it counts; Wine answers 0,
// so there the handle table is walked instead: every handle value up to a bound that
// the tests stay far below is asked for its flags, which only an open handle has.
unsigned long OpenHandleCount();

// Committed private memory in bytes: PrivateUsage of GetProcessMemoryInfo where it is
// filled in; Wine leaves it 0, so there the committed private regions of the address
// space are added up with VirtualQuery.
size_t PrivateBytes();
