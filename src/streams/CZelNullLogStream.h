#pragma once

#include "streams/CZelLogStreamBase.h"

// Accepts every operation and discards what it is given.
class CZelNullLogStream : public CZelLogStreamBase {
public:
    CZelNullLogStream() : CZelLogStreamBase(0) {}

    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

protected:
    ~CZelNullLogStream() override {}
};
