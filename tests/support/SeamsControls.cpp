/*
 * Looks up the control functions once, at construction, and keeps their addresses for the tests to
 * call.
 */
#include "support/SeamsControls.h"

// An export that is not found leaves a null pointer and raises no error here. The library is not
// kept: the pointers hold only while it stays loaded.
SeamsControls::SeamsControls(const LoadedLibrary& dll)
    : ArmAllocations(dll.Proc<PFN_ZelSeamsArmAllocations>("ZelSeamsArmAllocations")),
      DisarmAllocations(dll.Proc<PFN_ZelSeamsDisarmAllocations>("ZelSeamsDisarmAllocations")),
      FailedAllocationKind(dll.Proc<PFN_ZelSeamsFailedAllocationKind>("ZelSeamsFailedAllocationKind")),
      FailNothrowOnOtherThreads(dll.Proc<PFN_ZelSeamsFailNothrowOnOtherThreads>("ZelSeamsFailNothrowOnOtherThreads")),
      LiveBlocks(dll.Proc<PFN_ZelSeamsLiveBlocks>("ZelSeamsLiveBlocks")),
      LiveTaskBlocks(dll.Proc<PFN_ZelSeamsLiveTaskBlocks>("ZelSeamsLiveTaskBlocks")),
      HoldAt(dll.Proc<PFN_ZelSeamsHoldAt>("ZelSeamsHoldAt")),
      WaitUntilHeld(dll.Proc<PFN_ZelSeamsWaitUntilHeld>("ZelSeamsWaitUntilHeld")),
      Release(dll.Proc<PFN_ZelSeamsRelease>("ZelSeamsRelease"))
{
}

bool SeamsControls::IsReady() const
{
    // One missing export out of the nine makes the whole set unusable.
    return ArmAllocations && DisarmAllocations && FailedAllocationKind && FailNothrowOnOtherThreads && LiveBlocks &&
           LiveTaskBlocks && HoldAt && WaitUntilHeld && Release;
}
