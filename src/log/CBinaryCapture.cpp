#include "log/CBinaryCapture.h"

#include "common/Win32.h"

CBinaryCapture::CBinaryCapture(const char* name, unsigned long dumpMode)
    : m_handle(reinterpret_cast<ZelCaptureHandle>(this)), m_name(name), m_dumpMode(dumpMode), m_channel(kChannelSize)
{
}

ZelStatus CBinaryCapture::Append(const void* data, unsigned long size)
{
    unsigned long pending = m_channel.Pending();
    if (pending >= kChannelSize || size >= kChannelSize - pending)
        return E_OUTOFMEMORY;
    // Fails only when the ring cannot be allocated: the data has nowhere to go.
    return m_channel.Append(data, size) ? S_OK : E_OUTOFMEMORY;
}
