#pragma once

#include "streams/CZelLogStreamBase.h"

// Hands every write to the debugger output as one message of its own: the bytes up to
// the length or to the first zero byte among them, whichever comes first. Nothing is
// added, buffered or read beyond the length. Holds no state, so it takes no lock.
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
