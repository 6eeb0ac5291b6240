#pragma once

#include <string.h>

// One fixed-size step of the copies below: N bytes when size has the bit N, which the
// compiler makes into moves.
template <unsigned long N>
inline void CopyStep(char*& to, const char*& from, unsigned long size)
{
    if (size & N) {
        memcpy(to, from, N);
        to += N;
        from += N;
    }
}

// Copies fewer than 16 bytes with fixed-size copies: under Wine a call of the C runtime's
// memcpy costs more than a short copy itself, and a loop would be turned back into that
// call.
inline void CopyShort(char* to, const char* from, unsigned long size)
{
    CopyStep<8>(to, from, size);
    CopyStep<4>(to, from, size);
    CopyStep<2>(to, from, size);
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
    if (size >= 64) {
        CopyLong(to, from, size);
        return;
    }
    char* out = static_cast<char*>(to);
    const char* in = static_cast<const char*>(from);
    CopyStep<32>(out, in, size);
    CopyStep<16>(out, in, size);
    CopyShort(out, in, size & 15);
}
