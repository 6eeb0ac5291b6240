#pragma once

#include "zellog.h"

// What end_late.dll does from its detach at the process's end (reserved argument not
// null), after Windows has ended every other thread: first a record of recordBytes (none
// when 0) into the log, or into the stream when there is one; then the action. It writes
// what each call returned into the status file as it goes, with plain Win32 calls:
//     record <status in hex>
//     action <status in hex>
// A line that is missing is a call that never returned.
enum LateAction {
    kLateNothing,
    // The manager's last Release, with the log still registered.
    kLateRelease,
    kLateReleaseLog,
    // The stream's Flush, and its Release (its only reference).
    kLateFlush,
    kLateStreamRelease,
};

struct LatePlan {
    IZelLogManager* manager;
    IZelLog* log;
    IZelLogStream* stream;
    unsigned long recordBytes;
    int action;
    const char* statusPath;
};

// Copies the plan; false when the status file cannot be made.
typedef int(__cdecl* PFN_LateArm)(const LatePlan* plan);
