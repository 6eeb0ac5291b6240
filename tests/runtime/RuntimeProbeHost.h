#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Loads the runtime probe (RuntimeProbe.cpp) from beside the test program, has it throw
// and catch inside itself, and frees it.
inline void ExpectProbeCatchesInside()
{
    LoadedLibrary probe("zellog_runtime_probe.dll");
    ASSERT_NE(probe.Get(), nullptr) << "error " << GetLastError();
    auto catchInside = probe.Proc<int(__cdecl*)()>("ProbeCatchInside");
    ASSERT_NE(catchInside, nullptr);
    EXPECT_EQ(catchInside(), 1);
}
