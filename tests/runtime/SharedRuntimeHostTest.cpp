// A MinGW host built with the shared runtime has libgcc_s_dw2-1.dll in its process. The
// start-up code of a DLL would hand the DLL's unwind tables to that library, where the
// DLL's own static unwinder never looks: the first exception thrown inside the DLL,
// even one caught there, would end the host. Built the way zellog.dll is, it does not.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedRuntimeHost, AnExceptionInsideTheDllIsCaughtThere)
{
    LoadedLibrary sharedRuntime("shared-runtime\\libgcc_s_dw2-1.dll");
    ASSERT_NE(sharedRuntime.Get(), nullptr) << "error " << GetLastError();
    LoadedLibrary probe("zellog_runtime_probe.dll");
    ASSERT_NE(probe.Get(), nullptr);
    auto catchInside = probe.Proc<int(__cdecl*)()>("ProbeCatchInside");
    ASSERT_NE(catchInside, nullptr);
    EXPECT_EQ(catchInside(), 1);
}

} // namespace
