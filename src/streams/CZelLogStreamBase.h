#pragma once

#include "zellog.h"

// What every stream of the library shares: its fixed output bits, Release destroying it,
// and the brackets of a record.
//
// A log brackets each record (and each binary record and dump) with BeginRecord and
// EndRecord while it holds its lock. The pieces written between them are the same Write
// calls as ever, with the same statuses; a stream that can hand a whole record to the
// system in one call gathers them and does so at EndRecord, whose status is then the
// record's. Every piece has reached the system when EndRecord returns, so a record is as
// durable as with one call per piece. The brackets are not part of the binary interface:
// a host never sees them, and a stream the host writes to without them works as ever.
class CZelLogStreamBase : public IZelLogStream {
public:
    void Release() override { delete this; }
    unsigned long GetOutputMask() override { return m_outputMask; }

    virtual void BeginRecord() {}
    virtual ZelStatus EndRecord() { return ZELLOG_S_OK; }

protected:
    explicit CZelLogStreamBase(unsigned long outputMask) : m_outputMask(outputMask) {}
    ~CZelLogStreamBase() override {}

    unsigned long m_outputMask;
};
