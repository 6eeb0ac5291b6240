#pragma once

#include "common/Win32.h"

// What tells one file from another while both may be known by one name: the volume's
// serial and the file's index on it.
struct ZelFileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;

    // No file has it: what an identity that could not be learned reads.
    static ZelFileIdentity Unknown() { return ZelFileIdentity{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}; }
    bool IsKnown() const { return indexHigh != 0xFFFFFFFF || indexLow != 0xFFFFFFFF; }
    // The same file, known to be.
    bool IsSameFileAs(const ZelFileIdentity& other) const
    {
        return IsKnown() && volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};
