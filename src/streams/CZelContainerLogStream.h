#pragma once

#include "streams/CZelLogStreamBase.h"

#include <vector>

// Holds several streams and passes each operation to all of them, first added first,
// stopping at the first failure. Owns its members. A record's brackets go to the members
// that gather records, and every one of them ends the record, whatever the others did.
class CZelContainerLogStream : public CZelLogStreamBase {
public:
    CZelContainerLogStream();

    // Takes ownership after a result of 0; a stream already held is not added twice.
    ZelStatus AddStream(CZelLogStreamBase* stream);

    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

    CZelRecordBatch* BeginRecord() override;
    ZelStatus EndRecord() override;

protected:
    ~CZelContainerLogStream() override;

private:
    template <typename Operation>
    ZelStatus FanOut(Operation operation);

    std::vector<CZelLogStreamBase*> m_streams;
};
