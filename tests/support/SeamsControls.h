/*
 * Keeps a library's exports as typed function pointers, called like methods. The library object
 * must stay loaded for as long as they are used.
 */
#pragma once

#include "seams/SeamsControl.h"
#include "support/TestSupport.h"

// The control functions of a loaded zellog_seams.dll.
struct SeamsControls {
    explicit SeamsControls(const LoadedLibrary& dll);

    // To be checked before the first call, as a pointer may be null.
    bool IsReady() const;

    PFN_ZelSeamsArmAllocations ArmAllocations;
    PFN_ZelSeamsDisarmAllocations DisarmAllocations;
    PFN_ZelSeamsFailedAllocationKind FailedAllocationKind;
    PFN_ZelSeamsFailNothrowOnOtherThreads FailNothrowOnOtherThreads;
    PFN_ZelSeamsLiveBlocks LiveBlocks;
    PFN_ZelSeamsLiveTaskBlocks LiveTaskBlocks;
    PFN_ZelSeamsHoldAt HoldAt;
    PFN_ZelSeamsWaitUntilHeld WaitUntilHeld;
    PFN_ZelSeamsRelease Release;
};
