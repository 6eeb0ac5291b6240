#pragma once

#include "common/ScopedHandle.h"
#include "common/Win32.h"

#include <string>

// A file held open for reading and writing and shared with nobody, as another program may
// hold a log: while it is held the library can neither open it nor move it.
class TakenFile {
public:
    TakenFile() = default;

    TakenFile(const TakenFile&) = delete;
    TakenFile& operator=(const TakenFile&) = delete;

    // Opens the file (made when disposition allows), trying again while someone else has
    // it open, until the deadline; false when it could not be had.
    bool Take(const std::string& pathUtf8, DWORD disposition, DWORD deadlineMs);
    void Let();

private:
    CFileHandle m_file;
};
