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
