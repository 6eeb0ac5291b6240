#pragma once

#include "zellog.h"

// What every stream shares: its fixed output bits, and Release destroying it.
class CZelLogStreamBase : public IZelLogStream {
public:
    void Release() override { delete this; }
    unsigned long GetOutputMask() override { return m_outputMask; }

protected:
    explicit CZelLogStreamBase(unsigned long outputMask) : m_outputMask(outputMask) {}
    ~CZelLogStreamBase() override {}

    unsigned long m_outputMask;
};
