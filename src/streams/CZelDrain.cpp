#include "streams/CZelDrain.h"

#include "common/CScopedLock.h"
#include "common/CZelChannel.h"
#include "common/Seams.h"
#include "common/Status.h"
#include "streams/BackupRotation.h"
#include "streams/CZelAnchor.h"
#include "streams/CZelFileTarget.h"
#include "streams/CZelRotationMarks.h"

#include <new>

namespace {

// A file refused for want of access is usually one that is going away (a deletion still
// pending) or briefly held by a scanner: a few tries a few milliseconds apart, then the
// bytes wait for the next drain so the writer thread still sees its stop.
const int kAccessDeniedAttempts = 4;
const DWORD kAccessDeniedPauseMilliseconds = 5;

// The longest a drain keeps the file open for bytes that keep arriving.
const DWORD kOpenWhileBusyMilliseconds = 50;
// A burst: the writer thread copied at least a quarter of the channel at once. It then
// waits up to kBurstWaitMicroseconds for the next quarter before it ends the opening, so
// that a burst keeps one opening, and with it one flush and one close, until it ends.
const LONGLONG kBurstWaitMicroseconds = 200;

// The path itself cannot be opened, and waiting will not change that: folders that could
// not be made, a name the file system refuses, a name too long. Bytes kept for such a path
// would only hold up the records behind them.
bool IsLastingPathError(DWORD error)
{
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
           error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_DIRECTORY;
}

} // namespace

CZelDrain::CZelDrain(CZelFileTarget& target, CZelChannel& channel, CZelRotationMarks& marks, CZelAnchor& anchor,
                     CWaitPoint& room, const std::atomic<bool>& stopping)
    : m_target(target),
      m_channel(channel),
      m_marks(marks),
      m_anchor(anchor),
      m_room(room),
      m_stopping(stopping),
      m_retrying(false),
      m_failing(false),
      m_failingSince(0)
{
}

bool CZelDrain::Reserve()
{
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) char[m_channel.Capacity()]);
    return m_buffer != nullptr;
}

ZelStatus CZelDrain::Drain(bool linger)
{
    CScopedLock lock(m_lock.Get());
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
    while (m_channel.Pending() > 0) {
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
        do
            copied = CopyOnce(&count);
        while (copied && GetTickCount() - opened < kOpenWhileBusyMilliseconds && !AtMark() &&
               MoreToCopy(linger && count >= m_channel.Capacity() / 4));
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
    CScopedLock lock(m_lock.Get());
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

// Whether the opening goes on to another copy. After a burst's copy the writer thread
// polls for the next quarter of the channel, yielding the processor, rather than sleeping:
// waking a sleeping writer costs the writer of a record tens of microseconds under Wine.
bool CZelDrain::MoreToCopy(bool burst)
{
    const unsigned long burstBytes = m_channel.Capacity() / 4;
    if (burst && m_channel.Pending() < burstBytes && !m_stopping.load()) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&now);
        LONGLONG deadline = now.QuadPart + frequency.QuadPart * kBurstWaitMicroseconds / 1000000;
        while (m_channel.Pending() < burstBytes && now.QuadPart < deadline && !m_stopping.load()) {
            SwitchToThread();
            QueryPerformanceCounter(&now);
        }
    }
    return m_channel.Pending() > 0;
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

bool CZelDrain::CopyOnce(unsigned long* copied)
{
    // Up to the next rotation at most: a record never straddles two files.
    unsigned long long untilMark = 0;
    unsigned long most = m_channel.Capacity();
    if (m_marks.Next(m_channel.ReadPosition(), &untilMark) && untilMark < most)
        most = static_cast<unsigned long>(untilMark);
    unsigned long count = m_channel.CopyOut(m_buffer.get(), most);
    *copied = count;
    unsigned long long offset = m_anchor.OffsetOf(m_channel.ReadPosition());
    m_anchor.Copying(m_channel.ReadPosition() + count);
    ZEL_SEAM(kBeforeFileWrite, this);
    if (ZEL_SEAM_REFUSES(kFileWrite, this) || !m_target.WriteAt(offset, m_buffer.get(), count)) {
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

// A rotation is due before the next byte.
bool CZelDrain::AtMark()
{
    unsigned long long untilMark = 0;
    return m_marks.Next(m_channel.ReadPosition(), &untilMark) && untilMark == 0;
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
