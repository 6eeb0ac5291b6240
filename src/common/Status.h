#pragma once

#include "zellog.h"

// Statuses and bit constants shared by every subsystem come from the public header;
// the library itself uses the Windows names (E_FAIL, E_POINTER, ...) from <windows.h>,
// which have the same values.
static_assert(ZELLOG_E_FAIL == static_cast<ZelStatus>(0x80004005UL), "E_FAIL");
static_assert(ZELLOG_E_POINTER == static_cast<ZelStatus>(0x80004003UL), "E_POINTER");
static_assert(ZELLOG_E_INVALIDARG == static_cast<ZelStatus>(0x80070057UL), "E_INVALIDARG");
static_assert(ZELLOG_E_OUTOFMEMORY == static_cast<ZelStatus>(0x8007000EUL), "E_OUTOFMEMORY");

const unsigned long kAllLevels = 0xFFFFFFFFUL;
const unsigned long kAllOutputs = 0xFFFFFFFFUL;

// Paths are built in buffers of this size: at most 259 bytes and the terminating zero.
const size_t kPathBufferSize = 260;
