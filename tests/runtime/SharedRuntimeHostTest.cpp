// A MinGW host built with the shared runtime has libgcc_s_dw2-1.dll in its process. The
// start-up code of a DLL would hand the DLL's unwind tables to that library, where the
// DLL's own static unwinder never looks: the first exception thrown inside the DLL,
// even one caught there, would end the host. Built the way zellog.dll is, it does not.
#include "runtime/RuntimeProbeHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedRuntimeHost, AnExceptionInsideTheDllIsCaughtThere)
{
    LoadedLibrary sharedRuntime("shared-runtime\\libgcc_s_dw2-1.dll");
    ASSERT_NE(sharedRuntime.Get(), nullptr) << "error " << GetLastError();
    ExpectProbeCatchesInside();
}

} // namespace
