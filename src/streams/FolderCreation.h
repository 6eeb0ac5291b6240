#pragma once

#include "zellog.h"

// Creates a folder and every missing folder above it, highest first. The path is UTF-8,
// with or without a final backslash; only the backslash separates. A folder that exists
// by the time it is to be made counts as made, whoever made it, so several logs may make
// one new chain at once. Returns 0 when the folder exists at the end, E_FAIL when it or a
// parent could not be made (a file in the way, a name the system refuses), E_POINTER for
// a null path.
ZelStatus CreateFolderPath(const char* folderUtf8);
