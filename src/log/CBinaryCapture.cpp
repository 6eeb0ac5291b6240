#include "log/CBinaryCapture.h"

#include "common/Win32.h"

namespace {

// The channel leaves its reason in GetLastError; a channel that could not have its
// memory is the capture's want of memory.
ZelStatus ChannelFailure()
{
    DWORD error = GetLastError();
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
}

} // namespace

CBinaryCapture::CBinaryCapture(const char* name, unsigned long dumpMode)
    : m_handle(reinterpret_cast<ZelCaptureHandle>(this)), m_name(name), m_dumpMode(dumpMode)
{
}

ZelStatus CBinaryCapture::Open()
{
    return m_channel.Create(kChannelSize) ? S_OK : ChannelFailure();
}

ZelStatus CBinaryCapture::Append(const void* data, unsigned long size)
{
    unsigned long pending = 0;
    if (!m_channel.PendingCount(&pending))
        return E_FAIL;
    if (pending >= kChannelSize || size >= kChannelSize - pending)
        return E_OUTOFMEMORY;
    // Nothing to store, so the channel is not asked to.
    if (size == 0)
        return S_OK;
    unsigned long written = 0;
    if (!m_channel.Write(data, size, &written))
        return ChannelFailure();
    return written == size ? S_OK : E_FAIL;
}
