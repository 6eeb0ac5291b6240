#pragma once

#include "zellog.h"
#include "common/CZelChannel.h"

#include <string>

// One open binary capture: its name, its dump mode and the channel that holds its bytes
// until the capture ends. Its handle is its own address, so it is never 0.
class CBinaryCapture {
public:
    // The channel's room. A capture holds at most one byte less, as a pipe of this size
    // would: every write the capacity test lets through completes at once.
    static const unsigned long kChannelSize = 99999;

    CBinaryCapture(const char* name, unsigned long dumpMode);

    CBinaryCapture(const CBinaryCapture&) = delete;
    CBinaryCapture& operator=(const CBinaryCapture&) = delete;

    ZelCaptureHandle Handle() const { return m_handle; }
    const std::string& Name() const { return m_name; }
    unsigned long DumpMode() const { return m_dumpMode; }

    // Appends the bytes whole, or stores nothing: E_OUTOFMEMORY when they do not fit or the
    // channel cannot have the memory it keeps them in (taken by the first bytes).
    ZelStatus Append(const void* data, unsigned long size);

    // The end of a capture: the bytes pending, then all of them at once.
    unsigned long Pending() const { return m_channel.Pending(); }
    unsigned long Take(void* buffer, unsigned long size)
    {
        unsigned long got = m_channel.CopyOut(buffer, size);
        m_channel.Consume(got);
        return got;
    }

private:
    ZelCaptureHandle m_handle;
    std::string m_name;
    unsigned long m_dumpMode;
    CZelChannel m_channel;
};
