#pragma once

#include "zellog.h"

// A stream as the host gets it from CreateStream: it owns the library's stream and runs
// each slot of it through the exception guard, so a failure inside comes back as a
// status (E_OUTOFMEMORY for want of memory) and never as an exception. It relies on
// nothing but IZelLogStream, whatever the stream behind it is. The library's own users
// of streams (the registry, dump files) take them from the manager's factory directly.
class CZelLogStreamBoundary final : public IZelLogStream {
public:
    // Takes the stream over.
    explicit CZelLogStreamBoundary(IZelLogStream* stream) noexcept : m_stream(stream) {}

    CZelLogStreamBoundary(const CZelLogStreamBoundary&) = delete;
    CZelLogStreamBoundary& operator=(const CZelLogStreamBoundary&) = delete;

    void Release() override;
    unsigned long GetOutputMask() override;
    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

private:
    ~CZelLogStreamBoundary() override {}

    IZelLogStream* m_stream;
};
