#pragma once

#include "common/CSpinWaitLock.h"
#include "common/Win32.h"
#include "streams/CZelCommitQueue.h"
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
// record whole, goes into it with one WriteFile before the call returns; a file that
// could not be opened again after a rotation is tried again at the next record.
// Asynchronous: each Write or record goes into the writer's channel, and its thread puts
// it into the file within 10 ms. Unless LOGOPEN_APPEND is given, Open first moves the file
// into its backups; no opening empties a file, so one that cannot be moved is appended to,
// and another log's file made at the name meanwhile keeps its records.
//
// The operation lock serialises Open, Write and whole bracketed records (it is re-entered
// by its owner, so the pieces of a record pass it), so the stream holds its records and a
// log needs no lock of its own for them. It spins before it sleeps: a log shared by many
// threads hands it on without waiting for a sleeping thread to wake. The writer's thread
// never takes it, so a Write that waits for room cannot block the drain.
//
// A Write that finds the stream busy with another thread's does not wait for the lock: it
// hands its bytes over, and whichever thread holds the stream next writes everything
// handed over with its own (see CZelCommitQueue).
//
// Open first replays the crash journal a crashed host left beside the file, if any
// (CZelJournalReplay). Open is taken once per stream: a second call returns E_FAIL and
// changes nothing.
class TqFileLogStream : public CZelLogStreamBase {
public:
    TqFileLogStream();

    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

    CZelRecordBatch* BeginRecord() override;
    bool TryBeginRecord(CZelRecordBatch** batch) override;
    ZelStatus EndRecord() override;
    bool HoldsRecords() const override { return true; }

    // How the file rotates while the stream runs; before Open. Off unless set.
    void SetRotation(const ZelRotationSettings& settings);
    // Whether an asynchronous stream keeps its channel in a crash journal beside the file
    // (CZelJournal); before Open. Off unless set.
    void SetCrashJournal(bool on);

protected:
    ~TqFileLogStream() override;

private:
    bool Reopen();
    bool IsWritable();
    ZelStatus WriteHeld(const void* data, unsigned long length);
    ZelStatus WriteThroughQueue(const void* data, unsigned long length);
    void SendQueued();
    ZelStatus Send(const void* data, unsigned long length);
    bool TakeRotation();
    ZelStatus SendPart(const void* data, unsigned long length);
    void CountPart(unsigned long length, ZelStatus status);
    ZelStatus SendGathered();
    ZelStatus SendRecord(const void* data, unsigned long length);
    void DecideRotation(unsigned long long recordBytes);
    void Rotate();
    void EndCounting();
    CZelRecordBatch* StartRecord();

    // What every record reads once its WriteFile has returned, after the lock's owner:
    // side by side, so that it is a few cache lines the system call may have evicted.
    CSpinWaitLock m_lock;
    CZelRecordBatch m_batch;
    // Synchronous: where the next write goes in the file.
    unsigned long long m_offset;
    CZelCommitQueue m_queue;
    CZelFileTarget m_target;
    // Declared after the target it writes to, so it goes first.
    std::unique_ptr<CZelAsyncWriter> m_writer;
    bool m_opened;
    // Close was called: a synchronous file stays shut.
    bool m_closedByHost;
    bool m_crashJournal;

    // Rotation while running: the rule, whether the next bytes handed to the writer start
    // a new file, and the record in progress (decided once; bytes counted, bytes written).
    CZelRotationRule m_rule;
    bool m_rotateNext;
    bool m_recordDecided;
    unsigned long long m_recordCounted;
    unsigned long long m_recordWritten;
};
