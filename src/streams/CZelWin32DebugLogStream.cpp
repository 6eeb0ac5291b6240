#include "streams/CZelWin32DebugLogStream.h"

#include "common/Win32.h"

#include <string.h>

#include <vector>

namespace {

// Writes up to this size that need a terminating zero are copied on the stack.
const unsigned long kStackCopySize = 1024;

} // namespace

CZelWin32DebugLogStream::CZelWin32DebugLogStream() : CZelLogStreamBase(LOGOUTPUT_WIN32DEBUG) {}

ZelStatus CZelWin32DebugLogStream::Open(const char*, unsigned long)
{
    return S_OK;
}

ZelStatus CZelWin32DebugLogStream::Close()
{
    return S_OK;
}

ZelStatus CZelWin32DebugLogStream::Flush()
{
    return S_OK;
}

ZelStatus CZelWin32DebugLogStream::Write(const void* data, unsigned long length)
{
    if (length == 0) {
        OutputDebugStringA("");
        return S_OK;
    }
    if (!data)
        return E_POINTER;

    const char* bytes = static_cast<const char*>(data);
    // OutputDebugStringA reads up to a zero byte: pass the bytes themselves only when
    // that zero lies within the length, otherwise a terminated copy.
    if (memchr(bytes, 0, length)) {
        OutputDebugStringA(bytes);
        return S_OK;
    }
    if (length < kStackCopySize) {
        char copy[kStackCopySize];
        memcpy(copy, bytes, length);
        copy[length] = '\0';
        OutputDebugStringA(copy);
        return S_OK;
    }
    std::vector<char> copy(bytes, bytes + length);
    copy.push_back('\0');
    OutputDebugStringA(copy.data());
    return S_OK;
}
