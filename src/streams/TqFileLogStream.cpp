#include "streams/TqFileLogStream.h"

#include "common/CScopedLock.h"
#include "common/CTryLock.h"
#include "common/CWidePath.h"
#include "common/Status.h"
#include "streams/BackupRotation.h"
#include "streams/FolderCreation.h"
#include "streams/PathParts.h"

#include <new>
#include <string.h>

namespace {

const unsigned long kPipeSize = 0x5000;
const DWORD kPollMilliseconds = 10;
const int kFinalDrainCalls = 9;
const unsigned long kFallbackSize = 1000;
const DWORD kWriterStartWaitMilliseconds = 500;

// A file refused for want of access is usually one that is going away (a deletion
// still pending) or briefly held by a scanner: a few tries a few milliseconds apart,
// then the bytes wait for the next drain so the writer thread still sees its stop.
const int kAccessDeniedAttempts = 4;
const DWORD kAccessDeniedPauseMilliseconds = 5;

// The path itself cannot be opened, and waiting will not change that: folders that
// could not be made, a name the file system refuses, a name too long. Bytes kept for
// such a path would fill the pipe and stop every later Write for good.
bool IsLastingPathError(DWORD error)
{
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
           error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_DIRECTORY;
}

unsigned long Smaller(unsigned long a, unsigned long b)
{
    return a < b ? a : b;
}

} // namespace

TqFileLogStream::TqFileLogStream()
    : CZelLogStreamBase(LOGOUTPUT_FILE),
      m_openFlags(0),
      m_opened(false),
      m_accepted(0),
      m_writeInFlight(0),
      m_taken(0),
      m_copyStage(kCopyIdle),
      m_copyCount(0),
      m_copyFileStart(0),
      m_copyTakenBefore(0),
      m_filePosition(0),
      m_recordThread(0),
      m_recordDepth(0),
      m_gathered(0),
      m_writerStarted(false),
      m_copyProbe(NULL),
      m_copyProbeContext(NULL)
{
    // Construction goes on without the events or the pipe; an asynchronous Open then fails.
    m_stopEvent.Reset(CreateEventW(NULL, FALSE, FALSE, NULL));
    m_stoppedEvent.Reset(CreateEventW(NULL, FALSE, FALSE, NULL));
    m_pipe.Create(kPipeSize);
}

TqFileLogStream::~TqFileLogStream()
{
    bool writerLost = false;
    if (m_writerThread.IsValid()) {
        HANDLE thread = m_writerThread.Get();
        SetEvent(m_stopEvent.Get());
        bool finished = false;
        DWORD exitCode = 0;
        if (GetExitCodeThread(thread, &exitCode) && exitCode == STILL_ACTIVE) {
            // Never the thread alone: when this runs in the library's detach, the
            // thread's own end waits for the loader lock that the detach holds.
            HANDLE waits[2] = {thread, m_stoppedEvent.Get()};
            finished = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
        }
        if (!finished)
            finished = WaitForSingleObject(m_stoppedEvent.Get(), 0) == WAIT_OBJECT_0;
        // At process exit Windows ends every other thread before the detach runs, so
        // the thread is gone without its final drain, perhaps half-way through a copy.
        writerLost = !finished && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        m_writerThread.Reset();
        if (writerLost)
            DrainAfterWriterLoss();
    }

    m_pipe.CloseWrite();
    m_pipe.CloseRead();

    if (m_fileHandle.IsValid()) {
        if (writerLost) {
            CTryLock file(m_fileLock.Get());
            m_fileHandle.Reset();
        } else {
            CScopedLock file(m_fileLock.Get());
            m_fileHandle.Reset();
        }
    }

    m_stopEvent.Reset();
    m_stoppedEvent.Reset();
    // The locks go next (operation, drain, file), then the path, as members.
}

ZelStatus TqFileLogStream::Open(const char* pathUtf8, unsigned long flags)
{
    CScopedLock lock(m_operationLock.Get());
    if (!pathUtf8)
        return E_POINTER;
    // A path that does not fit is refused whole rather than cut to another file's name.
    if (m_opened || BoundedLength(pathUtf8, kPathBufferSize) >= kPathBufferSize)
        return E_FAIL;
    bool async = (flags & LOGOPEN_ASYNC) != 0;
    if (async && (!m_pipe.IsOpen() || !m_stopEvent.IsValid() || !m_stoppedEvent.IsValid()))
        return E_FAIL;

    m_opened = true;
    m_path = pathUtf8;
    m_openFlags = flags;
    if (!(flags & LOGOPEN_APPEND))
        RotateBackups(m_path.c_str());

    if (!async)
        return OpenFile();
    // The file is not touched here: the first drain that finds bytes opens it.
    m_writerThread.Reset(CreateThread(NULL, 0, WriterThreadProc, this, 0, NULL));
    if (!m_writerThread.IsValid())
        return E_FAIL;
    SetThreadPriority(m_writerThread.Get(), THREAD_PRIORITY_LOWEST);
    WaitForWriterStart();
    return S_OK;
}

// Under Wine a thread that ExitProcess ends while it is still being started takes the
// whole process down (it faults before its thread block exists). A host that writes a
// few records and exits at once can get there within microseconds of this Open, so the
// writer thread is given the moment it needs to begin running. Bounded: under the
// loader lock (a GetLog from a DllMain) the thread cannot begin until later.
void TqFileLogStream::WaitForWriterStart()
{
    DWORD start = GetTickCount();
    while (!m_writerStarted.load() && GetTickCount() - start < kWriterStartWaitMilliseconds)
        Sleep(1);
}

ZelStatus TqFileLogStream::Close()
{
    // Nothing gathered may outlive the file it was meant for. Only a synchronous stream
    // gathers for the file, and only there may Close wait for operationLock: in
    // asynchronous mode the writer thread calls Close after each drain, and a Write
    // waiting for room holds operationLock until a drain makes it.
    if (!(m_openFlags & LOGOPEN_ASYNC)) {
        CScopedLock lock(m_operationLock.Get());
        SendGathered();
    }
    CScopedLock file(m_fileLock.Get());
    m_fileHandle.Reset();
    return S_OK;
}

ZelStatus TqFileLogStream::Write(const void* data, unsigned long length)
{
    // The thread inside a record already holds operationLock (BeginRecord took it);
    // every other thread waits for it here, so for the end of that record.
    if (m_recordThread.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
        CScopedLock lock(m_operationLock.Get());
        return WriteThrough(data, length);
    }
    // Refused as the target would refuse it: the bytes must have somewhere to go.
    bool open = (m_openFlags & LOGOPEN_ASYNC) ? m_pipe.IsOpen() : m_fileHandle.IsValid();
    if (!open)
        return E_FAIL;
    if (length > kGatherSize - m_gathered) {
        ZelStatus sent = SendGathered();
        if (FAILED(sent))
            return sent;
        if (length >= kGatherSize)
            return WriteThrough(data, length);
    }
    memcpy(m_gather + m_gathered, data, length);
    m_gathered += length;
    return S_OK;
}

// The write itself, into the pipe or the file; run with operationLock held.
ZelStatus TqFileLogStream::WriteThrough(const void* data, unsigned long length)
{
    if (m_openFlags & LOGOPEN_ASYNC) {
        // Waits inside while the pipe is full, until a drain makes room.
        m_writeInFlight = length;
        unsigned long written = 0;
        bool ok = m_pipe.Write(data, length, &written);
        if (ok)
            m_accepted += written;
        m_writeInFlight = 0;
        return ok ? S_OK : E_FAIL;
    }
    DWORD written = 0;
    return WriteFile(m_fileHandle.Get(), data, length, &written, NULL) ? S_OK : E_FAIL;
}

// Run with operationLock held.
ZelStatus TqFileLogStream::SendGathered()
{
    if (m_gathered == 0)
        return S_OK;
    unsigned long length = m_gathered;
    m_gathered = 0;
    return WriteThrough(m_gather, length);
}

// operationLock is held from here to the matching EndRecord, which the log's bracket
// guarantees on every way out. Brackets may nest; the outermost one sends the record.
void TqFileLogStream::BeginRecord()
{
    EnterCriticalSection(m_operationLock.Get());
    if (m_recordDepth++ == 0 && m_opened)
        m_recordThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

ZelStatus TqFileLogStream::EndRecord()
{
    ZelStatus status = S_OK;
    if (--m_recordDepth == 0) {
        m_recordThread.store(0, std::memory_order_relaxed);
        status = SendGathered();
    }
    LeaveCriticalSection(m_operationLock.Get());
    return status;
}

ZelStatus TqFileLogStream::Flush()
{
    CScopedLock drain(m_drainLock.Get());
    ZelStatus result = S_OK;
    int refusals = 0;
    for (;;) {
        unsigned long pending = 0;
        if (!m_pipe.PendingCount(&pending) || pending == 0)
            return result;

        CScopedLock file(m_fileLock.Get());
        result = OpenFile();
        if (FAILED(result)) {
            DWORD error = GetLastError();
            file.Unlock();
            if (error == ERROR_ACCESS_DENIED && ++refusals < kAccessDeniedAttempts) {
                Sleep(kAccessDeniedPauseMilliseconds);
                continue;
            }
            if (IsLastingPathError(error))
                DropPending(pending);
            return result;
        }
        CopyPending(pending);
        file.Unlock();
        // Closed after every drain; bytes that came meanwhile are found on the next round.
        result = Close();
    }
}

DWORD WINAPI TqFileLogStream::WriterThreadProc(LPVOID parameter)
{
    TqFileLogStream* stream = static_cast<TqFileLogStream*>(parameter);
    stream->m_writerStarted.store(true);
    while (WaitForSingleObject(stream->m_stopEvent.Get(), kPollMilliseconds) == WAIT_TIMEOUT)
        stream->Flush();
    for (int call = 0; call < kFinalDrainCalls; ++call) {
        if (!FAILED(stream->Flush()))
            break;
    }
    SetEvent(stream->m_stoppedEvent.Get());
    ExitThread(0);
}

ZelStatus TqFileLogStream::OpenFile()
{
    DWORD disposition = (m_openFlags & LOGOPEN_APPEND) ? OPEN_ALWAYS : CREATE_ALWAYS;
    DWORD error = CreateFileWithFolders(disposition);
    if (!m_fileHandle.IsValid()) {
        // Flush acts on the error of the last CreateFileW; the freeing of the wide
        // path in between may have changed the thread's error.
        SetLastError(error);
        return E_FAIL;
    }
    LARGE_INTEGER zero = {};
    LARGE_INTEGER end = {};
    SetFilePointerEx(m_fileHandle.Get(), zero, &end, FILE_END);
    m_filePosition = end.QuadPart;
    // Every later opening of this stream's file appends.
    m_openFlags |= LOGOPEN_APPEND;
    return S_OK;
}

// Opens the file into fileHandle, making missing folders and trying once more when
// the first attempt finds a folder missing. Returns the last error of CreateFileW.
DWORD TqFileLogStream::CreateFileWithFolders(DWORD disposition)
{
    CWidePath widePath(m_path.c_str());
    if (!widePath.Get())
        return ERROR_NOT_ENOUGH_MEMORY;
    HANDLE file = CreateFileW(widePath.Get(), GENERIC_WRITE, FILE_SHARE_READ, NULL, disposition,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error == ERROR_PATH_NOT_FOUND) {
        char folder[kPathBufferSize];
        size_t folderLength = FolderPartLength(m_path.c_str(), m_path.size());
        memcpy(folder, m_path.c_str(), folderLength);
        folder[folderLength] = '\0';
        CreateFolderPath(folder);
        file = CreateFileW(widePath.Get(), GENERIC_WRITE, FILE_SHARE_READ, NULL, disposition,
                           FILE_ATTRIBUTE_NORMAL, NULL);
        error = GetLastError();
    }
    m_fileHandle.Reset(file);
    return error;
}

void TqFileLogStream::CopyPending(unsigned long pending)
{
    while (pending > 0) {
        unsigned long copied = 0;
        char* buffer = new (std::nothrow) char[pending];
        if (buffer) {
            bool ok = CopyThrough(buffer, pending, &copied);
            if (ok)
                FlushFileBuffers(m_fileHandle.Get());
            delete[] buffer;
            if (!ok)
                return;
        } else {
            // No allocation on this path, and no flush of the file's buffers.
            for (unsigned long left = pending; left > 0; left -= copied) {
                if (!CopyThrough(m_fallback, Smaller(left, kFallbackSize), &copied) || copied == 0)
                    return;
            }
        }
        Probe(kAfterCopy);
        if (!m_pipe.PendingCount(&pending))
            return;
    }
}

// Copies up to size waiting bytes into the open file. The bytes leave the pipe only
// once they are in the file, and each step is recorded first, so a thread ended at any
// point leaves enough for DrainAfterWriterLoss to finish the copy without a byte lost.
bool TqFileLogStream::CopyThrough(char* buffer, unsigned long size, unsigned long* copied)
{
    *copied = 0;
    unsigned long count = 0;
    if (!m_pipe.Peek(buffer, size, &count) || count == 0)
        return false;
    m_copyCount = count;
    m_copyFileStart = m_filePosition;
    m_copyTakenBefore = m_taken;
    m_copyStage = kCopyWriting;
    Probe(kBeforeFileWrite);

    // A failed write into the file is not reported: the bytes leave the pipe regardless.
    DWORD written = 0;
    WriteFile(m_fileHandle.Get(), buffer, count, &written, NULL);
    m_filePosition += written;
    Probe(kAfterFileWrite);

    m_copyStage = kCopyRemoving;
    Probe(kBeforePipeRead);
    // The same bytes as peeked: nobody else reads the pipe.
    bool ok = TakeFromPipe(buffer, count, copied);
    Probe(kAfterPipeRead);
    m_copyStage = kCopyIdle;
    return ok;
}

void TqFileLogStream::DropPending(unsigned long pending)
{
    char* buffer = new (std::nothrow) char[pending];
    unsigned long got = 0;
    if (buffer) {
        TakeFromPipe(buffer, pending, &got);
        delete[] buffer;
        return;
    }
    for (unsigned long left = pending; left > 0; left -= got) {
        if (!TakeFromPipe(m_fallback, Smaller(left, kFallbackSize), &got) || got == 0)
            return;
    }
}

bool TqFileLogStream::TakeFromPipe(char* buffer, unsigned long size, unsigned long* got)
{
    bool ok = m_pipe.Read(buffer, size, got);
    m_taken += *got;
    return ok;
}

// Runs at destruction when the writer thread ended without its final drain: writes
// what it left in the pipe, less what the record of its last copy shows to be in the
// file already. It waits for no lock and allocates nothing (unless it must open the
// file afresh), since the ended thread may have held a lock or the heap.
void TqFileLogStream::DrainAfterWriterLoss()
{
    CTryLock drain(m_drainLock.Get());
    CTryLock file(m_fileLock.Get());

    // A file the thread left open is still open for writing with read sharing only, so
    // a fresh opening would fail with error 32: write through it. A handle that no
    // longer answers was closed on the way out of Close; it is dropped, not closed again.
    bool haveFile = false;
    LONGLONG fileEnd = 0;
    if (m_fileHandle.IsValid()) {
        LARGE_INTEGER zero = {};
        LARGE_INTEGER end = {};
        if (SetFilePointerEx(m_fileHandle.Get(), zero, &end, FILE_END)) {
            haveFile = true;
            fileEnd = end.QuadPart;
        } else {
            m_fileHandle.Detach();
        }
    }

    unsigned long skip = BytesAlreadyInFile(haveFile, fileEnd);
    m_copyStage = kCopyIdle;
    unsigned long pending = 0;
    if (!m_pipe.PendingCount(&pending) || pending <= skip)
        return;
    if (!haveFile && FAILED(OpenFile()))
        return;

    while (pending > 0) {
        unsigned long got = 0;
        if (!TakeFromPipe(m_fallback, Smaller(pending, kFallbackSize), &got) || got == 0)
            break;
        pending -= got;
        unsigned long inFile = Smaller(skip, got);
        skip -= inFile;
        DWORD written = 0;
        if (got > inFile)
            WriteFile(m_fileHandle.Get(), m_fallback + inFile, got - inFile, &written, NULL);
    }
    FlushFileBuffers(m_fileHandle.Get());
}

// The number of bytes at the head of the pipe that the last copy had already put into
// the file.
unsigned long TqFileLogStream::BytesAlreadyInFile(bool haveFile, LONGLONG fileEnd)
{
    LONGLONG count = m_copyCount;
    LONGLONG inFile = 0;
    if (m_copyStage == kCopyWriting) {
        // Still at the head of the pipe, and in the file as far as the file has grown.
        if (!haveFile)
            return 0;
        inFile = fileEnd - m_copyFileStart;
    } else if (m_copyStage == kCopyRemoving) {
        // Wholly in the file, and still at the head of the pipe unless the read that
        // takes it out had happened: the pipe's count against the accounts tells. A
        // Write cut off half-way may have added up to its length; the reading that
        // keeps bytes is chosen then, as a repeat is better than a loss.
        unsigned long pending = 0;
        if (!m_pipe.PendingCount(&pending))
            return 0;
        LONGLONG notTaken = static_cast<LONG>(m_accepted - m_copyTakenBefore);
        inFile = count + static_cast<LONGLONG>(pending) - notTaken - static_cast<LONGLONG>(m_writeInFlight);
    }
    if (inFile <= 0)
        return 0;
    return static_cast<unsigned long>(inFile < count ? inFile : count);
}
