#pragma once

#include "zellog.h"

// Creates a folder and every missing folder above it, highest first. The path is UTF-8,
// with or without a final backslash. Returns 0 when the folder exists at the end,
// E_FAIL when it or a parent could not be made (one made by someone else in the
// meantime included), E_POINTER for a null path.
ZelStatus CreateFolderPath(const char* folderUtf8);
