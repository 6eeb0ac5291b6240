#include "streams/TqFileLogStream.h"

#include "common/HotPath.h"

#include "common/Status.h"
#include "streams/BackupRotation.h"
#include "streams/CZelAsyncWriter.h"
#include "streams/PathParts.h"

namespace {

// A record this large or less goes to the file in one WriteFile: a message and a source
// piece of 99,998 characters each, with the rest of their line. Room for most records is
// taken at the opening, so that they allocate nothing.
const unsigned long kSyncRecordLimit = 256 * 1024;
const unsigned long kSyncRecordRoom = 16 * 1024;

} // namespace

TqFileLogStream::TqFileLogStream()
    : CZelLogStreamBase(LOGOUTPUT_FILE), m_queue(kSyncRecordLimit), m_offset(0), m_opened(false)
{
}

TqFileLogStream::~TqFileLogStream()
{
    // The final drain writes into the file before anything closes it.
    m_writer.reset();
}

ZelStatus TqFileLogStream::Open(const char* pathUtf8, unsigned long flags)
{
    CSpinWaitLock::Holder lock(m_lock);
    if (!pathUtf8)
        return E_POINTER;
    // A path that does not fit is refused whole rather than cut to another file's name.
    if (m_opened || BoundedLength(pathUtf8, kPathBufferSize) >= kPathBufferSize)
        return E_FAIL;
    m_opened = true;
    bool async = (flags & LOGOPEN_ASYNC) != 0;
    // Memory first, so that a want of it does not move the backups for nothing.
    if (!m_target.SetPath(pathUtf8))
        return E_FAIL;
    if (async ? !m_batch.SetLimit(CZelAsyncWriter::kChannelSize, CZelAsyncWriter::kChannelSize)
              : !m_batch.SetLimit(kSyncRecordLimit, kSyncRecordRoom))
        return E_OUTOFMEMORY;
    std::unique_ptr<CZelAsyncWriter> writer(async ? new CZelAsyncWriter(m_target) : nullptr);

    // A log that could not become the newest backup is kept and appended to.
    bool truncate = !(flags & LOGOPEN_APPEND) && RotateBackups(pathUtf8);
    if (!async) {
        if (!m_target.Open(truncate) || !m_target.Size(&m_offset)) {
            m_target.Close();
            return E_FAIL;
        }
        return S_OK;
    }
    // The file waits for the first drain that finds bytes; its folders are made now, so
    // that a drain at process exit finds them.
    m_target.CreateFolders();
    if (!writer->Start(truncate))
        return E_FAIL;
    m_writer = std::move(writer);
    return S_OK;
}

ZelStatus TqFileLogStream::Close()
{
    if (m_writer) {
        m_writer->CloseFile();
        return S_OK;
    }
    CSpinWaitLock::Holder lock(m_lock);
    // Nothing gathered or queued may outlive the file it was meant for.
    SendGathered();
    SendQueued();
    m_target.Close();
    return S_OK;
}

ZEL_HOT ZelStatus TqFileLogStream::Write(const void* data, unsigned long length)
{
    if (!m_lock.TryEnter())
        return WriteThroughQueue(data, length);
    CSpinWaitLock::Holder lock(m_lock, CSpinWaitLock::kHeld);
    return WriteHeld(data, length);
}

// With the operation lock held.
ZelStatus TqFileLogStream::WriteHeld(const void* data, unsigned long length)
{
    if (!m_batch.IsOpen()) {
        // Whatever was handed over meanwhile came first.
        SendQueued();
        return Send(data, length);
    }
    // Refused as the file would refuse it: the bytes must have somewhere to go.
    if (!m_writer && !m_target.IsOpen())
        return E_FAIL;
    if (m_batch.Add(data, length))
        return S_OK;
    ZelStatus sent = SendGathered();
    if (FAILED(sent))
        return sent;
    return m_batch.Add(data, length) ? S_OK : Send(data, length);
}

// Another thread holding the stream: the bytes are handed over, and this thread waits
// until they are written, by the holder or, if the stream comes free first, by itself.
ZEL_HOT ZelStatus TqFileLogStream::WriteThroughQueue(const void* data, unsigned long length)
{
    CZelCommitQueue::Ticket ticket(data, length);
    m_queue.Add(&ticket);
    for (int round = 0; !ticket.IsDone(); ++round) {
        if (m_lock.TryEnter()) {
            CSpinWaitLock::Holder lock(m_lock, CSpinWaitLock::kHeld);
            SendQueued();
        } else {
            CZelCommitQueue::Pause(round);
        }
    }
    return ticket.Status();
}

ZelStatus TqFileLogStream::Flush()
{
    return m_writer ? m_writer->Drain() : S_OK;
}

// The operation lock is held from here to the matching EndRecord, which the log's bracket
// guarantees on every way out.
ZEL_HOT CZelRecordBatch* TqFileLogStream::BeginRecord()
{
    m_lock.Enter();
    return StartRecord();
}

ZEL_HOT bool TqFileLogStream::TryBeginRecord(CZelRecordBatch** batch)
{
    if (!m_lock.TryEnter())
        return false;
    *batch = StartRecord();
    return true;
}

// Pieces for a file that is closed go through Write, which refuses them as the file
// would.
ZEL_HOT CZelRecordBatch* TqFileLogStream::StartRecord()
{
    m_batch.Begin();
    return m_writer || m_target.IsOpen() ? &m_batch : nullptr;
}

ZEL_HOT ZelStatus TqFileLogStream::EndRecord()
{
    ZelStatus status = S_OK;
    if (m_batch.End()) {
        status = SendGathered();
        // What other threads handed over while this record was made goes with it.
        SendQueued();
    }
    m_lock.Leave();
    return status;
}

// With the operation lock held.
ZEL_HOT ZelStatus TqFileLogStream::Send(const void* data, unsigned long length)
{
    if (m_writer)
        return m_writer->Accept(data, length) ? S_OK : E_FAIL;
    if (!m_target.WriteAt(m_offset, data, length))
        return E_FAIL;
    m_offset += length;
    return S_OK;
}

// With the operation lock held.
ZEL_HOT void TqFileLogStream::SendQueued()
{
    if (!m_queue.IsEmpty())
        m_queue.WriteAll([this](const void* data, unsigned long length) { return Send(data, length); });
}

ZEL_HOT ZelStatus TqFileLogStream::SendGathered()
{
    if (m_batch.Size() == 0)
        return S_OK;
    ZelStatus status = Send(m_batch.Data(), m_batch.Size());
    m_batch.Clear();
    return status;
}
