#pragma once

#include "zellog.h"

// The library's own streams that can hand one whole record to the system in a single
// call implement this beside IZelLogStream. A log brackets every record (and every
// binary record) with the two calls while it holds its lock; the pieces written between
// them are the same Write calls as ever, with the same statuses, and they have all
// reached the system when EndRecord returns, so a record is as durable as with one
// system call per piece. Streams that emit each piece on its own (the debugger output)
// do not implement it. Not part of the binary interface: the host never sees it.
class IZelRecordBatch {
public:
    virtual void BeginRecord() = 0;
    // Hands on what was gathered; a failure to do so is the record's failure.
    virtual ZelStatus EndRecord() = 0;

protected:
    ~IZelRecordBatch() {}
};
