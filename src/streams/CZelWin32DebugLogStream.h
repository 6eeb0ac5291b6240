#pragma once

#include "streams/CZelLogStreamBase.h"

// Hands every write to the debugger output as a message of its own, its exact bytes up to
// the length. A zero byte cannot be part of a message: a write that holds zero bytes is
// split at them into one message per run of bytes between them, and the zeros are left
// out. Nothing is added, buffered or read beyond the length. Holds no state, so it takes
// no lock.
class CZelWin32DebugLogStream : public CZelLogStreamBase {
public:
    CZelWin32DebugLogStream();

    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

protected:
    ~CZelWin32DebugLogStream() override {}
};
