#include "streams/CZelDrain.h"

#include "common/CScopedLock.h"
#include "common/CZelChannel.h"
#include "common/Seams.h"
#include "common/Status.h"
#include "streams/BackupRotation.h"
#include "streams/CZelAnchor.h"
#include "streams/CZelFileTarget.h"
#include "streams/CZelLargeRecord.h"
#include "streams/CZelRotationMarks.h"

namespace {

// A file refused for want of access is usually one that is going away (a deletion still
// pending) or briefly held by a scanner: a few tries a few milliseconds apart, then the
// bytes wait for the next drain so the writer thread still sees its stop.
const int kAccessDeniedAttempts = 4;
const DWORD kAccessDeniedPauseMilliseconds = 5;

// The longest a drain keeps the file open for bytes that keep arriving.
const DWORD kOpenWhileBusyMilliseconds = 50;
// A burst: the writer thread has written at least a quarter of the channel in this
// opening. Whenever it catches up, it then waits up to kBurstWaitMicroseconds for the next
// quarter before it ends the opening, so that a burst keeps one opening, and with it one
// flush and one close, until it ends: a burst that had to wait for a flush, a close and
// an opening in its middle would wait a millisecond and more.
const LONGLONG kBurstWaitMicroseconds = 1000;
// Meanwhile it looks at the channel every few microseconds, not all the time: each look
// takes the line of the producer's position from the producer, whose next record then
// waits for it (a hundred nanoseconds and more between the processors of this machine).
const int kBurstPollSpins = 100;

// The path itself cannot be opened, and waiting will not change that: folders that could
// not be made, a name the file system refuses, a name too long. Bytes kept for such a path
// would only hold up the records behind them.
bool IsLastingPathError(DWORD error)
{
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
           error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_DIRECTORY;
}

} // namespace

CZelDrain::CZelDrain(CZelFileTarget& target, CZelChannel& channel, CZelLargeRecord& large, CZelRotationMarks& marks,
                     CZelAnchor& anchor, CWaitPoint& room, const std::atomic<bool>& stopping)
    : m_target(target),
      m_channel(channel),
      m_large(large),
      m_marks(marks),
      m_anchor(anchor),
      m_room(room),
      m_stopping(stopping),
      m_awaited(0),
      m_retrying(false),
      m_failing(false),
      m_failingSince(0)
{
}

ZelStatus CZelDrain::Drain(bool linger)
{
    m_awaited.fetch_add(1);
    CScopedLock lock(m_lock.Get());
    m_awaited.fetch_sub(1);
    if (!lock.Held())
        return E_FAIL;
    return DrainHeld(linger);
}

bool CZelDrain::TryDrain()
{
    if (!TryEnterCriticalSection(m_lock.Get()))
        return false;
    DrainHeld(false);
    LeaveCriticalSection(m_lock.Get());
    return true;
}

ZelStatus CZelDrain::DrainHeld(bool linger)
{
    int refusals = 0;
    while (HasPending()) {
        if (AtMark())
            RotateAtMark();
        if (!Open()) {
            DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED && ++refusals < kAccessDeniedAttempts) {
                Sleep(kAccessDeniedPauseMilliseconds);
                continue;
            }
            if (IsLastingPathError(error)) {
                DropPending();
                return E_FAIL;
            }
            MarkFailure();
            return E_FAIL;
        }
        ZEL_SEAM(kAfterFileOpen, this);
        // Bytes that arrive while the file is open go in before it is closed again, up to
        // a bound, so a busy log is not opened once per copy and a stop is still seen.
        DWORD opened = GetTickCount();
        bool copied = true;
        unsigned long count = 0;
        unsigned long long opening = 0;
        do {
            copied = WriteNext(&count);
            opening += count;
        } while (copied && GetTickCount() - opened < kOpenWhileBusyMilliseconds && !AtMark() &&
                 MoreToWrite(linger && opening >= m_channel.Capacity() / 4));
        // Once per opening, after its last write: every byte of it is on the disk before
        // the file is closed, and a busy log pays the flush (hundreds of microseconds) once
        // per opening rather than once per copy.
        m_target.FlushBuffers();
        // Closed after every drain: the file is open only while bytes go in.
        ZEL_SEAM(kBeforeFileClose, this);
        m_target.Close();
        ZEL_SEAM(kAfterFileClose, this);
        if (!copied) {
            MarkFailure();
            return E_FAIL;
        }
    }
    MarkProgress();
    return S_OK;
}

bool CZelDrain::WriteDirect(const void* data, unsigned long size)
{
    m_awaited.fetch_add(1);
    CScopedLock lock(m_lock.Get());
    m_awaited.fetch_sub(1);
    if (!lock.Held() || FAILED(DrainHeld(false)))
        return false;
    // A rotation due where the record stands.
    if (AtMark())
        RotateAtMark();
    if (!Open()) {
        MarkFailure();
        return false;
    }
    unsigned long long read = m_channel.ReadPosition();
    unsigned long long offset = m_anchor.OffsetOf(read);
    bool written = !ZEL_SEAM_REFUSES(kFileWrite, this) && m_target.WriteAt(offset, data, size);
    if (written) {
        // The channel's next byte now goes after the record.
        m_anchor.Set(read, offset + size, m_target.Identity());
        m_target.FlushBuffers();
    } else {
        // All or nothing: what a failed write put in is cut off again.
        m_target.TruncateAt(offset);
    }
    m_target.Close();
    if (!written) {
        MarkFailure();
        return false;
    }
    MarkProgress();
    return true;
}

void CZelDrain::CloseFile()
{
    CScopedLock lock(m_lock.Get());
    if (lock.Held())
        m_target.Close();
}

// Whether the opening goes on to another write. After a burst's write the writer thread
// polls for the next quarter of the channel or a large record, yielding the processor,
// rather than sleeping: waking a sleeping writer costs the writer of a record tens of
// microseconds under Wine. Not while a host's Flush waits for the drain lock.
bool CZelDrain::MoreToWrite(bool burst)
{
    const unsigned long burstBytes = m_channel.Capacity() / 4;
    auto waiting = [&] {
        return m_channel.Pending() < burstBytes && !m_large.IsHeld() && !m_stopping.load() &&
               m_awaited.load(std::memory_order_relaxed) == 0;
    };
    if (burst && waiting()) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&now);
        LONGLONG deadline = now.QuadPart + frequency.QuadPart * kBurstWaitMicroseconds / 1000000;
        while (waiting() && now.QuadPart < deadline) {
            for (int spin = 0; spin < kBurstPollSpins; ++spin)
                YieldProcessor();
            SwitchToThread();
            QueryPerformanceCounter(&now);
        }
    }
    return HasPending();
}

bool CZelDrain::HasPending()
{
    return m_channel.Pending() > 0 || LargeDue();
}

// A large record is held and not yet in the file. One the anchor names as written was
// written by a drain that was ended before it freed it: it is freed now.
bool CZelDrain::LargeDue()
{
    if (!m_large.IsHeld())
        return false;
    if (m_large.Number() != m_anchor.LargeWritten())
        return true;
    FreeLarge();
    return false;
}

// The channel's bytes up to the large record, the large record, or the bytes after it.
bool CZelDrain::WriteNext(unsigned long* written)
{
    unsigned long long read = m_channel.ReadPosition();
    // The channel's end is read before the large record is looked at: bytes appended after
    // a large record was handed are only seen together with it.
    unsigned long long available = m_channel.WritePosition() - read;
    if (LargeDue()) {
        unsigned long long before = m_large.Position() > read ? m_large.Position() - read : 0;
        if (before == 0)
            return WriteLarge(written);
        if (before < available)
            available = before;
    }
    return WriteRun(available, written);
}

// Another file than the one written last is written on at its end; the one written last
// at the anchor, unless someone else changed its length.
bool CZelDrain::Open()
{
    if (!m_target.Open())
        return false;
    unsigned long long size = 0;
    if (!m_target.Size(&size)) {
        DWORD error = GetLastError();
        m_target.Close();
        SetLastError(error);
        return false;
    }
    unsigned long long read = m_channel.ReadPosition();
    const ZelFileIdentity& file = m_target.Identity();
    if (!m_anchor.IsSet() || !file.IsSameFileAs(m_anchor.File())) {
        m_anchor.Set(read, size, file);
        m_retrying = false;
        return true;
    }
    // Shorter than what was written: emptied by someone, so go on at its end rather than
    // leave a gap. Longer: written by someone else since, so go on after that, unless the
    // extra bytes are a failed write's own, which the retry overwrites.
    unsigned long long expected = m_anchor.OffsetOf(read);
    if (size < expected || (size > expected && !m_retrying))
        m_anchor.Set(read, size, file);
    return true;
}

// From the ring itself, up to its end: a run that wraps is written in two.
bool CZelDrain::WriteRun(unsigned long long available, unsigned long* written)
{
    unsigned long long read = m_channel.ReadPosition();
    // Up to the next rotation at most: a record never straddles two files.
    unsigned long long most = available;
    unsigned long long untilMark = 0;
    if (m_marks.Next(read, &untilMark) && untilMark < most)
        most = untilMark;
    unsigned long count = 0;
    const unsigned char* run = m_channel.Oldest(static_cast<unsigned long>(most), &count);
    *written = count;
    unsigned long long offset = m_anchor.OffsetOf(read);
    m_anchor.Copying(read + count);
    ZEL_SEAM(kBeforeFileWrite, this);
    if (ZEL_SEAM_REFUSES(kFileWrite, this) || !m_target.WriteAt(offset, run, count)) {
        m_retrying = true;
        return false;
    }
    ZEL_SEAM(kAfterFileWrite, this);
    // In the file once written: a process that ends now keeps them, so they leave the
    // channel here; the flush for a failure of the system follows at the close.
    TookOut(count);
    m_retrying = false;
    ZEL_SEAM(kAfterConsume, this);
    return true;
}

// The large record from where it lies, at its place. The anchor that follows it names it
// as written in the same store, and only then is it freed.
bool CZelDrain::WriteLarge(unsigned long* written)
{
    unsigned long long offset = m_anchor.OffsetOf(m_large.Position());
    *written = m_large.Size();
    ZEL_SEAM(kBeforeFileWrite, this);
    if (ZEL_SEAM_REFUSES(kFileWrite, this) || !m_target.WriteAt(offset, m_large.Data(), m_large.Size())) {
        m_retrying = true;
        return false;
    }
    ZEL_SEAM(kAfterFileWrite, this);
    m_anchor.SetPast(m_large.Position(), offset + m_large.Size(), m_target.Identity(), m_large.Number());
    m_retrying = false;
    ZEL_SEAM(kAfterConsume, this);
    FreeLarge();
    return true;
}

// The producer waiting to hand the next large record over is told.
void CZelDrain::FreeLarge()
{
    m_large.Free();
    // Freed before the sleepers are looked at (see CWaitPoint).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_room.WakeAll();
}

// A rotation is due before the next byte, unless the large record waiting at that place
// was handed over before the mark was put: it then goes first, into the file before.
bool CZelDrain::AtMark()
{
    unsigned long long read = m_channel.ReadPosition();
    unsigned long long untilMark = 0;
    if (!m_marks.Next(read, &untilMark) || untilMark != 0)
        return false;
    return !(LargeDue() && m_large.Position() == read && m_marks.NextIndex() >= m_large.MarksBefore());
}

// The drain has reached a record that starts a new file: the old one goes into the
// backups, as at the opening, and the next opening finds the new one. A log that is not
// there or holds nothing is not rotated (see RotateBackups).
void CZelDrain::RotateAtMark()
{
    m_target.Close();
    RotateBackups(m_target.Path().c_str());
    m_marks.Take();
}

// The file the bytes are for can never be opened: they are given up, so the records
// behind them are not held up. The next opening finds the file shorter than the anchor
// says and starts from its end.
void CZelDrain::DropPending()
{
    if (m_large.IsHeld())
        FreeLarge();
    TookOut(m_channel.Pending());
    MarkProgress();
}

// Out of the channel, and the producers waiting for room told.
void CZelDrain::TookOut(unsigned long count)
{
    m_channel.Consume(count);
    // The read position is stored before the sleepers are looked at (see CWaitPoint).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_room.WakeAll();
}

void CZelDrain::MarkProgress()
{
    m_failing.store(false);
}

void CZelDrain::MarkFailure()
{
    if (!m_failing.load()) {
        m_failingSince.store(GetTickCount());
        m_failing.store(true);
    }
}

bool CZelDrain::IsStalled() const
{
    return m_failing.load() && GetTickCount() - m_failingSince.load() >= kStallMs;
}
