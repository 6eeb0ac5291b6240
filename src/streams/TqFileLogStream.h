#pragma once

#include "common/CCriticalSection.h"
#include "common/CZelPipe.h"
#include "common/ScopedHandle.h"
#include "common/Win32.h"
#include "streams/CZelLogStreamBase.h"
#include "streams/IZelRecordBatch.h"

#include <atomic>
#include <string>

// The stream that writes a log file. Synchronous: Open opens the file and each Write
// goes straight into it. With LOGOPEN_ASYNC: each Write goes into a 20,480-byte pipe
// and a writer thread of the lowest priority drains it into the file every 10 ms,
// opening the file for each drain and closing it again.
//
// Locks, always in this order: drainLock (one drain at a time), then fileLock (the
// file handle). operationLock serialises Open, Write and whole bracketed records, and is
// never held with the other two, so a Write waiting for room in a full pipe cannot block
// the drain.
//
// Open is taken once per stream: a second call returns E_FAIL and changes nothing.
//
// The pieces of a record that its log brackets (IZelRecordBatch) are gathered and
// written with one WriteFile when the record ends, into the file (synchronous) or the
// pipe (asynchronous), so a record costs one write instead of one per piece. The target
// receives the same bytes, and each record is in the system (or the pipe) before the
// log's call returns. A piece that would not fit the gathering buffer first sends on
// what was gathered.
class TqFileLogStream : public CZelLogStreamBase, public IZelRecordBatch {
public:
    TqFileLogStream();

    ZelStatus Open(const char* pathUtf8, unsigned long flags) override;
    ZelStatus Close() override;
    ZelStatus Write(const void* data, unsigned long length) override;
    ZelStatus Flush() override;

    void BeginRecord() override;
    ZelStatus EndRecord() override;

    // The points of a copy at which a test probe runs. Tests end the copying thread
    // there to stand in for a writer thread killed at process exit.
    enum CopyPoint { kBeforeFileWrite, kAfterFileWrite, kBeforePipeRead, kAfterPipeRead, kAfterCopy };
    typedef void (*CopyProbe)(CopyPoint point, void* context);
    void SetCopyProbe(CopyProbe probe, void* context)
    {
        m_copyProbe = probe;
        m_copyProbeContext = context;
    }

protected:
    ~TqFileLogStream() override;

private:
    // Where a copy stands, kept in the stream so that a drain at destruction can finish
    // what an ended writer thread left half done.
    enum CopyStage { kCopyIdle, kCopyWriting, kCopyRemoving };

    static DWORD WINAPI WriterThreadProc(LPVOID stream);
    void WaitForWriterStart();
    ZelStatus WriteThrough(const void* data, unsigned long length);
    ZelStatus SendGathered();

    ZelStatus OpenFile();
    DWORD CreateFileWithFolders(DWORD disposition);
    void CopyPending(unsigned long pending);
    bool CopyThrough(char* buffer, unsigned long size, unsigned long* copied);
    void DropPending(unsigned long pending);
    bool TakeFromPipe(char* buffer, unsigned long size, unsigned long* got);
    void DrainAfterWriterLoss();
    unsigned long BytesAlreadyInFile(bool haveFile, LONGLONG fileEnd);
    void Probe(CopyPoint point)
    {
        if (m_copyProbe)
            m_copyProbe(point, m_copyProbeContext);
    }

    std::string m_path;
    CCriticalSection m_fileLock;
    CCriticalSection m_drainLock;
    CCriticalSection m_operationLock;
    CFileHandle m_fileHandle;
    CKernelHandle m_stopEvent;
    CKernelHandle m_stoppedEvent;
    CKernelHandle m_writerThread;
    CZelPipe m_pipe;
    unsigned long m_openFlags;
    bool m_opened;

    // Byte accounts of the pipe: accepted by Write, taken out by drains. At destruction
    // they tell whether an ended thread's last read out of the pipe had happened.
    volatile unsigned long m_accepted;
    volatile unsigned long m_writeInFlight;
    volatile unsigned long m_taken;

    // The copy in progress: its stage, its byte count, the file position it started
    // at and the pipe account before it. Written in that order, stage last.
    volatile LONG m_copyStage;
    volatile unsigned long m_copyCount;
    volatile LONGLONG m_copyFileStart;
    volatile unsigned long m_copyTakenBefore;
    LONGLONG m_filePosition;

    // For copies when no buffer of the pending size can be had, and for the drain at
    // destruction, which allocates nothing.
    char m_fallback[1000];

    // The record in progress: the thread that brackets it (0: none), which holds
    // operationLock from BeginRecord to EndRecord, the depth of its brackets, and the
    // pieces gathered so far. All but the thread are touched with operationLock held.
    static const unsigned long kGatherSize = 16384;
    std::atomic<DWORD> m_recordThread;
    int m_recordDepth;
    unsigned long m_gathered;
    char m_gather[kGatherSize];

    // Set by the writer thread as its first step.
    std::atomic<bool> m_writerStarted;

    CopyProbe m_copyProbe;
    void* m_copyProbeContext;
};
