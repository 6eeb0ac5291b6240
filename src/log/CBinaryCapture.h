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

    // Kept for the capture's life cycle; the channel needs nothing set up until its first
    // bytes, which take its room.
    bool Open() { return true; }

    ZelCaptureHandle Handle() const { return m_handle; }
    const std::string& Name() const { return m_name; }
    unsigned long DumpMode() const { return m_dumpMode; }

    // Appends the bytes whole, or stores nothing: E_OUTOFMEMORY when they do not fit or no
    // room can be had for them.
    ZelStatus Append(const void* data, unsigned long size);

    // The end of a capture: one count and one read of what is pending.
    void CloseWrite() {}
    bool PendingCount(unsigned long* count)
    {
        *count = m_channel.Pending();
        return true;
    }
    bool Read(void* buffer, unsigned long size, unsigned long* got)
    {
        *got = m_channel.CopyOut(buffer, size);
        m_channel.Consume(*got);
        return true;
    }
    void CloseRead() {}

private:
    ZelCaptureHandle m_handle;
    std::string m_name;
    unsigned long m_dumpMode;
    CZelChannel m_channel;
};
