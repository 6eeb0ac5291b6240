#pragma once

#include "common/Win32.h"

// A UTF-8 path converted to UTF-16 for the wide file functions, in a zero-filled
// buffer from the COM task allocator that is freed when the object goes.
// Get() is null when the text could not be converted or the buffer not allocated.
class CWidePath {
public:
    explicit CWidePath(const char* utf8);
    ~CWidePath();

    CWidePath(const CWidePath&) = delete;
    CWidePath& operator=(const CWidePath&) = delete;

    const wchar_t* Get() const { return m_wide; }

private:
    wchar_t* m_wide;
};
