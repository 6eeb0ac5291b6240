#pragma once

#include "common/Win32.h"

// A narrow path converted to UTF-16 for the wide file functions, in a zero-filled buffer
// from the COM task allocator that is freed when the object goes.
//
// A path that is valid UTF-8 is read as UTF-8 (plain ASCII is both). Any other is read in
// the system's ANSI code page, as every narrow Windows file function reads it: a host that
// passes names in its code page gets the names it meant, where a UTF-8 reading would turn
// each foreign byte into U+FFFD and map different names to one file.
//
// Get() is null when the text could not be converted or the buffer not allocated.
class CWidePath {
public:
    explicit CWidePath(const char* path);
    ~CWidePath();

    CWidePath(const CWidePath&) = delete;
    CWidePath& operator=(const CWidePath&) = delete;

    const wchar_t* Get() const { return m_wide; }

private:
    wchar_t* m_wide;
};
