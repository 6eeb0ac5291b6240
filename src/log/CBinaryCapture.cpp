#include "log/CBinaryCapture.h"

#include "common/Win32.h"

CBinaryCapture::CBinaryCapture(const char* name, unsigned long dumpMode)
    : m_handle(reinterpret_cast<ZelCaptureHandle>(this)), m_name(name), m_dumpMode(dumpMode)
{
}

bool CBinaryCapture::Open()
{
    return m_channel.Create(kChannelSize);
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
    if (!m_channel.Write(data, size, &written) || written != size)
        return E_FAIL;
    return S_OK;
}
