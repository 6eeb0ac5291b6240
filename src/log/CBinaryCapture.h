#pragma once

#include "zellog.h"
#include "common/CZelPipe.h"

#include <string>

// One open binary capture: its name, its dump mode and the channel that holds its bytes
// until the capture ends. Its handle is its own address, so it is never 0.
class CBinaryCapture {
public:
    // The channel's room. A capture holds at most one byte less, so that every write the
    // capacity test lets through completes at once, with no reader waiting on the other end.
    static const unsigned long kChannelSize = 99999;

    CBinaryCapture(const char* name, unsigned long dumpMode);

    CBinaryCapture(const CBinaryCapture&) = delete;
    CBinaryCapture& operator=(const CBinaryCapture&) = delete;

    // Makes the channel: E_OUTOFMEMORY when its memory cannot be had, E_FAIL when it
    // cannot be made for another reason.
    ZelStatus Open();

    ZelCaptureHandle Handle() const { return m_handle; }
    const std::string& Name() const { return m_name; }
    unsigned long DumpMode() const { return m_dumpMode; }

    // Appends the bytes whole, or stores nothing: E_OUTOFMEMORY when they do not fit or
    // the channel cannot have the memory it keeps them in, E_FAIL when the channel fails.
    ZelStatus Append(const void* data, unsigned long size);

    // The end of a capture: no more writes, then one count and one read of what is pending.
    void CloseWrite() { m_channel.CloseWrite(); }
    bool PendingCount(unsigned long* count) { return m_channel.PendingCount(count); }
    bool Read(void* buffer, unsigned long size, unsigned long* got) { return m_channel.Read(buffer, size, got); }
    void CloseRead() { m_channel.CloseRead(); }

private:
    ZelCaptureHandle m_handle;
    std::string m_name;
    unsigned long m_dumpMode;
    CZelPipe m_channel;
};
