/*
 * Stands in for the C runtime in the host: memory and text helpers, console output and file
 * reading, written directly on kernel32. The print functions turn their value into characters in a
 * small stack buffer and pass them to PrintBytes, so nothing is allocated and no final zero is
 * needed for numbers.
 */
#include "HostRuntime.h"

namespace {

const unsigned long kStdOutputHandle = static_cast<unsigned long>(-11);
const unsigned long kGenericRead = 0x80000000UL;
const unsigned long kShareReadWrite = 0x3;
const unsigned long kOpenExisting = 3;
void* const kInvalidHandle = reinterpret_cast<void*>(-1);

} // namespace

extern "C" void* __cdecl memset(void* dest, int value, unsigned int count)
{
    unsigned char* bytes = static_cast<unsigned char*>(dest);
    for (unsigned int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(value);
    return dest;
}

extern "C" void* __cdecl memcpy(void* dest, const void* source, unsigned int count)
{
    unsigned char* to = static_cast<unsigned char*>(dest);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (unsigned int i = 0; i < count; ++i)
        to[i] = from[i];
    return dest;
}

// Called through a vtable entry of an abstract class; never reached in a correct host.
extern "C" int __cdecl _purecall()
{
    Print("msvc_host: pure virtual call\r\n");
    ExitProcess(3);
}

unsigned long TextLength(const char* text)
{
    unsigned long length = 0;
    while (text[length])
        ++length;
    return length;
}

bool TextEqual(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a; the texts are equal only if both
    // stand at their final zero.
    return *a == *b;
}

bool BytesEqual(const void* a, const void* b, unsigned long count)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (unsigned long i = 0; i < count; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

void PrintBytes(const void* data, unsigned long count)
{
    unsigned long written = 0;
    WriteFile(GetStdHandle(kStdOutputHandle), data, count, &written, 0);
}

void Print(const char* text)
{
    PrintBytes(text, TextLength(text));
}

void PrintDecimal(long value)
{
    char digits[12];
    int at = sizeof(digits);
    // Negating as unsigned also works for the lowest long: -2147483648 gives the magnitude
    // 2147483648, and its 11 characters fit the buffer.
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        digits[--at] = '-';
    PrintBytes(digits + at, sizeof(digits) - at);
}

void PrintHex(unsigned long value, int digits)
{
    char text[8];
    if (digits < 1 || digits > 8)
        digits = 8;
    // Highest digit first: 0x2A with two digits is shifted by 4 for the '2', then by 0 for the
    // 'A'. Higher digits of a larger value are dropped.
    for (int i = 0; i < digits; ++i)
        text[i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    PrintBytes(text, static_cast<unsigned long>(digits));
}

bool ReadWholeFile(const char* path, void* buffer, unsigned long capacity, unsigned long* length)
{
    *length = 0;
    void* file = CreateFileA(path, kGenericRead, kShareReadWrite, 0, kOpenExisting, 0, 0);
    // CreateFileA reports failure with this value, not with null.
    if (file == kInvalidHandle)
        return false;
    unsigned char* at = static_cast<unsigned char*>(buffer);
    bool ok = true;
    for (;;) {
        unsigned long got = 0;
        if (!ReadFile(file, at + *length, capacity - *length, &got, 0)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        *length += got;
        // A full buffer counts as failure, since the file may go on. Another read would ask for 0
        // bytes, get 0 and look like the end of the file.
        if (*length == capacity) {
            ok = false;
            break;
        }
    }
    CloseHandle(file);
    return ok;
}
