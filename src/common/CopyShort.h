#pragma once

#include <string.h>

// Copies fewer than 16 bytes with fixed-size copies, which the compiler makes into moves:
// under Wine a call of the C runtime's memcpy costs more than a short copy itself, and a
// loop would be turned back into that call.
inline void CopyShort(char* to, const char* from, unsigned long size)
{
    if (size & 8) {
        memcpy(to, from, 8);
        to += 8;
        from += 8;
    }
    if (size & 4) {
        memcpy(to, from, 4);
        to += 4;
        from += 4;
    }
    if (size & 2) {
        memcpy(to, from, 2);
        to += 2;
        from += 2;
    }
    if (size & 1)
        *to = *from;
}

// The C runtime's memcpy, out of line: where CopyBytes is inlined into a caller with a
// short buffer, the compiler then does not weigh this path against that buffer's size.
__attribute__((noinline)) inline void CopyLong(void* to, const void* from, unsigned long size)
{
    memcpy(to, from, size);
}

// Copies any number of bytes: those of a usual record (fewer than 64) with fixed-size
// copies, as CopyShort, and larger ones with the C runtime's memcpy, whose call then costs
// little beside the copy.
inline void CopyBytes(void* to, const void* from, unsigned long size)
{
    char* out = static_cast<char*>(to);
    const char* in = static_cast<const char*>(from);
    if (size >= 64) {
        CopyLong(out, in, size);
        return;
    }
    if (size & 32) {
        memcpy(out, in, 32);
        out += 32;
        in += 32;
    }
    if (size & 16) {
        memcpy(out, in, 16);
        out += 16;
        in += 16;
    }
    CopyShort(out, in, size & 15);
}
