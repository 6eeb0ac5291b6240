#include "streams/TqFileLogStream.h"

#include "common/CBackoff.h"
#include "common/HotPath.h"
#include "common/Seams.h"

#include "common/CZelProcessEnd.h"
#include "common/Status.h"
#include "streams/BackupRotation.h"
#include "streams/CZelAsyncWriter.h"
#include "streams/CZelJournalReplay.h"
#include "streams/PathParts.h"

namespace {

// A record this large or less is gathered whole: a message and a source piece of 99,998
// characters each, with the rest of their line. A synchronous one goes to the file with
// one WriteFile, and its size is known before it goes to the file, as rotation needs.
// Room for most records is taken at the opening, so that they allocate nothing.
const unsigned long kRecordLimit = 256 * 1024;
// A write handed over tries the stream itself once every so many rounds of waiting (some
// hundreds of nanoseconds each time), in case nobody else comes to write it.
const int kTriesEvery = 16;
const unsigned long kSyncRecordRoom = 16 * 1024;
static_assert(kRecordLimit == CZelLargeRecord::kMostBytes, "an asynchronous log's writer takes any record whole");

} // namespace

TqFileLogStream::TqFileLogStream()
    : CZelLogStreamBase(LOGOUTPUT_FILE),
      m_offset(0),
      m_queue(kRecordLimit),
      m_opened(false),
      m_closedByHost(false),
      m_crashJournal(false),
      m_rotateNext(false),
      m_recordDecided(false),
      m_recordCounted(0),
      m_recordWritten(0)
{
}

void TqFileLogStream::SetRotation(const ZelRotationSettings& settings)
{
    m_rule.SetSettings(settings);
}

void TqFileLogStream::SetCrashJournal(bool on)
{
    m_crashJournal = on;
}

TqFileLogStream::~TqFileLogStream()
{
    // The final drain writes into the file before anything closes it.
    m_writer.reset();
}

ZelStatus TqFileLogStream::Open(const char* pathUtf8, unsigned long flags)
{
    CSpinWaitLock::Holder lock(m_lock);
    if (!lock.Held())
        return E_FAIL;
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
    // An asynchronous stream hands over no more than its channel takes whole.
    unsigned long gathered = async ? CZelAsyncWriter::kChannelSize : kRecordLimit;
    if (!m_batch.SetLimit(kRecordLimit, async ? CZelAsyncWriter::kChannelSize : kSyncRecordRoom))
        return E_OUTOFMEMORY;
    m_queue.SetLimit(gathered);
    std::unique_ptr<CZelAsyncWriter> writer(async ? new CZelAsyncWriter(m_target) : nullptr);

    // What a crashed host's journal holds goes where it belongs before anything moves.
    CZelJournalReplay::ReplayBeside(pathUtf8);
    // The file's first opening writes on at the end of whatever is at the path then: the
    // old log if it could not become the newest backup, else a new file (or another log's,
    // made meanwhile), never emptied.
    if (!(flags & LOGOPEN_APPEND))
        RotateBackups(pathUtf8);
    if (m_rule.IsOn()) {
        unsigned long long bytes = 0;
        FILETIME made = {};
        m_target.Describe(&bytes, &made);
        m_rule.StartFile(bytes, made);
    }
    if (!async)
        return Reopen() ? S_OK : E_FAIL;
    // The file waits for the first drain that finds bytes; its folders are made now, so
    // that a drain at process exit finds them.
    m_target.CreateFolders();
    if (!writer->Start(m_crashJournal ? pathUtf8 : nullptr))
        return E_FAIL;
    m_writer = std::move(writer);
    return S_OK;
}

// Synchronous: opens the file to write on at its end.
bool TqFileLogStream::Reopen()
{
    if (m_target.Open() && m_target.Size(&m_offset))
        return true;
    m_target.Close();
    return false;
}

// A synchronous file that is closed without the host having asked (its reopening at a
// rotation failed) is tried again at each record.
ZEL_HOT bool TqFileLogStream::IsWritable()
{
    return m_writer || m_target.IsOpen() || (!m_closedByHost && !CZelProcessEnd::IsEnding() && Reopen());
}

ZelStatus TqFileLogStream::Close()
{
    if (m_writer) {
        m_writer->CloseFile();
        return S_OK;
    }
    CSpinWaitLock::Holder lock(m_lock);
    if (!lock.Held())
        return E_FAIL;
    // Nothing gathered or queued may outlive the file it was meant for.
    SendGathered();
    SendQueued();
    m_closedByHost = true;
    m_target.Close();
    return S_OK;
}

ZEL_HOT ZelStatus TqFileLogStream::Write(const void* data, unsigned long length)
{
    if (!m_lock.TryEnter()) {
        // The holder was ended with the process and never writes what is handed over.
        if (CZelProcessEnd::IsEnding())
            return E_FAIL;
        return WriteThroughQueue(data, length);
    }
    CSpinWaitLock::Holder lock(m_lock, CSpinWaitLock::kHeld);
    return WriteHeld(data, length);
}

// With the operation lock held.
ZelStatus TqFileLogStream::WriteHeld(const void* data, unsigned long length)
{
    if (!m_batch.IsOpen()) {
        // Whatever was handed over meanwhile came first.
        SendQueued();
        return SendRecord(data, length);
    }
    // Refused as the file would refuse it: the bytes must have somewhere to go.
    if (!IsWritable())
        return E_FAIL;
    if (m_batch.Add(data, length))
        return S_OK;
    // Larger than a record is gathered: it goes on in parts, after the rotation that what
    // is known of it calls for.
    DecideRotation(m_batch.Size() + static_cast<unsigned long long>(length));
    ZelStatus sent = SendGathered();
    if (FAILED(sent))
        return sent;
    return m_batch.Add(data, length) ? S_OK : SendPart(data, length);
}

// Another thread holding the stream: the bytes are handed over, and this thread waits
// until they are written, by the holder or, if the stream comes free first, by itself.
ZEL_HOT ZelStatus TqFileLogStream::WriteThroughQueue(const void* data, unsigned long length)
{
    CZelCommitQueue::Ticket ticket(data, length);
    m_queue.Add(&ticket);
    CBackoff backoff;
    for (int round = 0; !ticket.IsDone(); ++round) {
        // The holder writes what was handed over before it lets go, and so does whoever
        // takes the stream next: the lock is tried only now and then, so that the waiting
        // threads do not keep taking its line from the thread that holds it.
        if (round % kTriesEvery == kTriesEvery - 1 && m_lock.TryEnter()) {
            CSpinWaitLock::Holder lock(m_lock, CSpinWaitLock::kHeld);
            SendQueued();
        } else {
            backoff.Pause();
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
    // Not entered only while the process ends: the pieces then go through Write, which
    // refuses them, and EndRecord finds nothing to end.
    if (!m_lock.Enter())
        return nullptr;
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
    return IsWritable() ? &m_batch : nullptr;
}

ZEL_HOT ZelStatus TqFileLogStream::EndRecord()
{
    if (!m_lock.IsHeldHere())
        return E_FAIL;
    ZelStatus status = S_OK;
    if (m_batch.End()) {
        // Tested here rather than inside: a record of a log that does not rotate, or that
        // nobody handed bytes to meanwhile, makes no call for either.
        bool rotates = m_rule.IsOn();
        if (rotates)
            DecideRotation(m_batch.Size());
        status = SendGathered();
        if (rotates)
            EndCounting();
        // What other threads handed over while this record was made goes with it.
        if (!m_queue.IsEmpty())
            SendQueued();
    }
    m_lock.Leave();
    return status;
}

// Once per record, before its first bytes go anywhere. A synchronous stream rotates here;
// an asynchronous one has its writer rotate when its drains reach the record.
// Inline, with EndCounting: a record that does not rotate its file pays a compare or two.
ZEL_HOT __attribute__((always_inline)) inline void TqFileLogStream::DecideRotation(unsigned long long recordBytes)
{
    if (m_recordDecided || !m_rule.IsOn())
        return;
    m_recordDecided = true;
    m_recordCounted = recordBytes;
    if (m_rule.RotateBefore(recordBytes))
        Rotate();
}

void TqFileLogStream::Rotate()
{
    // While the process ends a record goes into the current file: renaming files would
    // need memory.
    if (CZelProcessEnd::IsEnding())
        return;
    if (m_writer) {
        m_rotateNext = true;
        return;
    }
    // A log that cannot become bk0 stays and is written on, as at the opening; one that
    // cannot be opened again is tried again at the next record.
    m_target.Close();
    RotateBackups(m_target.Path().c_str());
    ZEL_SEAM(kBeforeReopenAfterRotation, this);
    Reopen();
}

// With the operation lock held.
ZEL_HOT __attribute__((always_inline)) inline ZelStatus TqFileLogStream::Send(const void* data, unsigned long length)
{
    if (m_writer)
        return m_writer->Accept(data, length, TakeRotation()) ? S_OK : E_FAIL;
    if (!m_target.WriteAt(m_offset, data, length))
        return E_FAIL;
    m_offset += length;
    return S_OK;
}

// Whether the writer rotates before the next bytes handed to it; asked once.
bool TqFileLogStream::TakeRotation()
{
    bool rotate = m_rotateNext;
    m_rotateNext = false;
    return rotate;
}

// A part of the bracketed record in progress. Inline, like Send, so that a record's
// WriteFile returns straight into EndRecord.
ZEL_HOT __attribute__((always_inline)) inline ZelStatus TqFileLogStream::SendPart(const void* data, unsigned long length)
{
    ZelStatus status = Send(data, length);
    CountPart(length, status);
    return status;
}

// What of the record went in, for a rotation.
ZEL_HOT __attribute__((always_inline)) inline void TqFileLogStream::CountPart(unsigned long length, ZelStatus status)
{
    if (m_rule.IsOn() && SUCCEEDED(status))
        m_recordWritten += length;
}

// A record that is not bracketed: a write of its own, or one handed over whole.
ZEL_HOT ZelStatus TqFileLogStream::SendRecord(const void* data, unsigned long length)
{
    DecideRotation(length);
    ZelStatus status = SendPart(data, length);
    EndCounting();
    return status;
}

// The file counts what of the record went in: more than was known of it when it was
// decided, or less where a part was refused, so that a refusal does not bring the next
// rotation forward.
ZEL_HOT __attribute__((always_inline)) inline void TqFileLogStream::EndCounting()
{
    if (!m_rule.IsOn())
        return;
    if (m_recordWritten > m_recordCounted)
        m_rule.Count(m_recordWritten - m_recordCounted);
    else if (m_recordWritten < m_recordCounted)
        m_rule.Uncount(m_recordCounted - m_recordWritten);
    m_recordDecided = false;
    m_recordCounted = m_recordWritten = 0;
}

// With the operation lock held. Writes handed over go together, unless the file rotates
// by its records: then each is decided and sent as the record it is.
ZEL_HOT void TqFileLogStream::SendQueued()
{
    if (m_queue.IsEmpty())
        return;
    bool together = !m_rule.IsOn();
    m_queue.WriteAll([this](const void* data, unsigned long length) { return SendRecord(data, length); },
                     together);
}

// An asynchronous stream hands its record over in the batch, so that a large one goes to
// the writer in the batch's own buffer (CZelAsyncWriter::AcceptWhole).
ZEL_HOT __attribute__((always_inline)) inline ZelStatus TqFileLogStream::SendGathered()
{
    unsigned long size = m_batch.Size();
    if (size == 0)
        return S_OK;
    ZelStatus status;
    if (m_writer) {
        status = m_writer->AcceptWhole(m_batch, TakeRotation()) ? S_OK : E_FAIL;
        CountPart(size, status);
    } else {
        status = SendPart(m_batch.Data(), size);
    }
    m_batch.Clear();
    return status;
}
