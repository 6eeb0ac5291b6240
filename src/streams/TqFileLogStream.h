#pragma once

#include "common/CCriticalSection.h"
#include "common/Win32.h"
#include "streams/CZelFileTarget.h"
#include "streams/CZelLogStreamBase.h"
#include "streams/CZelRecordBatch.h"
#include "streams/CZelRotationRule.h"

#include <memory>

class CZelAsyncWriter;

// The stream that writes a log file, in three parts: the file (CZelFileTarget), the
// asynchronous writer with its channel and thread (CZelAsyncWriter, LOGOPEN_ASYNC only)
// and the gathering of a bracketed record (CZelRecordBatch).
//
// Synchronous: Open opens the file and keeps it open; each Write, or each bracketed
// record whole, goes into it with one WriteFile before the call returns. Asynchronous:
// each Write or record goes into the writer's channel, and its thread puts it into the
// file within 10 ms. Unless LOGOPEN_APPEND is given, Open first moves the file into its
// backups; a file that cannot be moved is appended to rather than emptied.
//
// The operation lock serialises Open, Write and whole bracketed records (a critical
// section is re-entered by its owner, so the pieces of a record pass it). The writer's
// thread never takes it, so a Write that waits for room cannot block the drain.
//
// Open is taken once per stream: a second call returns E_FAIL and changes nothing.
class TqFileLogStream : public CZelLogStreamBase {
public:
    TqFileLogStream();

    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

    void BeginRecord() override;
    ZelStatus EndRecord() override;

    // How the file rotates while the stream runs; before Open. Off unless set.
    void SetRotation(const ZelRotationSettings& settings);

protected:
    ~TqFileLogStream() override;

private:
    ZelStatus Send(const void* data, unsigned long length);
    ZelStatus SendPart(const void* data, unsigned long length);
    ZelStatus SendGathered();
    void DecideRotation(unsigned long long recordBytes);

    CCriticalSection m_lock;
    CZelFileTarget m_target;
    // Declared after the target it writes to, so it goes first.
    std::unique_ptr<CZelAsyncWriter> m_writer;
    CZelRecordBatch m_batch;
    // Synchronous: where the next write goes in the file.
    unsigned long long m_offset;
    bool m_opened;

    // Rotation while running: the rule, whether the next bytes handed to the writer start
    // a new file, and the record in progress (decided once; bytes counted, bytes sent).
    CZelRotationRule m_rule;
    bool m_rotateNext;
    bool m_recordDecided;
    unsigned long long m_recordCounted;
    unsigned long long m_recordSent;
};
