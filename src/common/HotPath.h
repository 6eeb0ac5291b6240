#pragma once

// Marks the functions that every record passes through. The compiler gives them a section
// of their own, which the linker gathers into one run, so a record reads its code from a
// few neighbouring cache lines: a synchronous record follows a system call, after which
// the processor's caches no longer hold much of it, and scattered code makes that cost
// a tenth of the record.
#define ZEL_HOT __attribute__((hot, section(".text$zel_hot")))
