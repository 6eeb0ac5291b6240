#pragma once

#include "zellog.h"

class CZelRecordBatch;

// What every stream of the library shares: its fixed output bits, Release destroying it,
// and the brackets of a record.
//
// A log brackets each record (and each binary record and dump) with BeginRecord and
// EndRecord. The pieces written between them are the same Write calls as ever, with the
// same statuses; a stream that can hand a whole record to the system in one call gathers
// them and does so at EndRecord, whose status is then the record's. Such a stream may
// also hand its gathering batch to the log from BeginRecord, for the log to append the
// pieces to directly instead of writing each; a piece the batch cannot take is still a
// Write. Every piece has reached the system when EndRecord returns, so a record is as
// durable as with one call per piece. The brackets are not part of the binary interface:
// a host never sees them, and a stream the host writes to without them works as ever.
//
// A stream that holds records says so (HoldsRecords): from BeginRecord to EndRecord the
// stream is that record's alone, and other threads' records and writes wait, so that its
// log needs no lock of its own to keep records whole. Other streams leave that to the log.
class CZelLogStreamBase : public IZelLogStream {
public:
    void Release() override { delete this; }
    unsigned long GetOutputMask() override { return m_outputMask; }

    // Returns the batch to append the record's pieces to, or null: then each is a Write.
    virtual CZelRecordBatch* BeginRecord() { return nullptr; }
    // BeginRecord if no other thread's record holds the stream now; false, with nothing
    // begun, if one does (never for a stream that does not hold records).
    virtual bool TryBeginRecord(CZelRecordBatch** batch)
    {
        *batch = BeginRecord();
        return true;
    }
    virtual ZelStatus EndRecord() { return ZELLOG_S_OK; }
    virtual bool HoldsRecords() const { return false; }

protected:
    explicit CZelLogStreamBase(unsigned long outputMask) : m_outputMask(outputMask) {}
    ~CZelLogStreamBase() override {}

    unsigned long m_outputMask;
};
