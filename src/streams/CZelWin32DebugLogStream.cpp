#include "streams/CZelWin32DebugLogStream.h"

#include "common/Win32.h"

#include <string.h>

#include <vector>

namespace {

// Writes up to this size that need a terminating zero are copied on the stack.
const unsigned long kStackCopySize = 1024;

// The bytes as one message, through a terminated copy: nothing beyond them is read.
void SendCopy(const char* bytes, unsigned long length)
{
    if (length < kStackCopySize) {
        char copy[kStackCopySize];
        memcpy(copy, bytes, length);
        copy[length] = '\0';
        OutputDebugStringA(copy);
        return;
    }
    std::vector<char> copy(bytes, bytes + length);
    copy.push_back('\0');
    OutputDebugStringA(copy.data());
}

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

// OutputDebugStringA ends a message at a zero byte, so a write is split there: each run of
// bytes between zero bytes is a message, sent straight from the caller's bytes where the
// zero after it ends it, and the last run through a copy. The zero bytes themselves do not
// reach the debugger; a write that holds no other byte is one empty message.
ZelStatus CZelWin32DebugLogStream::Write(const void* data, unsigned long length)
{
    if (length == 0) {
        OutputDebugStringA("");
        return S_OK;
    }
    if (!data)
        return E_POINTER;

    const char* at = static_cast<const char*>(data);
    const char* const end = at + length;
    bool sent = false;
    while (const void* found = memchr(at, 0, static_cast<size_t>(end - at))) {
        const char* zero = static_cast<const char*>(found);
        if (zero > at) {
            OutputDebugStringA(at);
            sent = true;
        }
        at = zero + 1;
    }
    if (at < end) {
        SendCopy(at, static_cast<unsigned long>(end - at));
        sent = true;
    }
    if (!sent)
        OutputDebugStringA("");
    return S_OK;
}
