#include "streams/CZelAsyncWriter.h"

#include "common/HotPath.h"

#include "common/CScopedLock.h"
#include "common/Seams.h"
#include "common/Status.h"
#include "streams/BackupRotation.h"
#include "streams/CZelFileTarget.h"

#include <new>

namespace {

const DWORD kPollMilliseconds = 10;
const int kFinalDrainCalls = 9;
// Reserved, not committed: a host with a hundred asynchronous logs keeps its address
// space. The drain needs little stack; its buffer is on the heap.
const SIZE_T kThreadStackReservation = 64 * 1024;
const DWORD kWriterStartWaitMilliseconds = 500;
// A writer waiting for room looks again at least this often, so a wake it missed costs
// no more than this.
const DWORD kRoomWaitSliceMilliseconds = 10;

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
const unsigned long kBurstBytes = CZelAsyncWriter::kChannelSize / 4;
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

CZelAsyncWriter::CZelAsyncWriter(CZelFileTarget& target)
    : m_target(target),
      m_truncateFirst(false),
      m_channel(kChannelSize),
      m_anchors(),
      m_anchor(-1),
      m_retrying(false),
      m_marks(),
      m_marksPut(0),
      m_marksTaken(0),
      m_freshFile(false),
      m_freshTruncate(false),
      m_failing(false),
      m_failingSince(0),
      m_roomLock(SRWLOCK_INIT),
      m_writerWaiting(false),
      m_wakeLock(SRWLOCK_INIT),
      m_wakeRequested(false),
      m_stopRequested(false),
      m_started(false),
      m_joined(false)
{
    InitializeConditionVariable(&m_room);
    InitializeConditionVariable(&m_wake);
}

std::atomic<bool> CZelAsyncWriter::s_inLibraryDetach(false);

void CZelAsyncWriter::SetInLibraryDetach(bool inDetach)
{
    s_inLibraryDetach.store(inDetach);
}

CZelAsyncWriter::~CZelAsyncWriter()
{
    if (m_thread.IsValid()) {
        HANDLE thread = m_thread.Get();
        m_stopRequested.store(true);
        WakeWriterThread();
        bool finished = false;
        DWORD exitCode = 0;
        if (GetExitCodeThread(thread, &exitCode) && exitCode == STILL_ACTIVE) {
            // Until the thread has ended: a FreeLibrary that follows must not unmap the
            // code it still runs. Inside the library's detach it cannot end, as its end
            // waits for the loader lock that the detach holds; there its final drain is
            // waited for instead, after which it runs only the few instructions that take
            // it out of this library and into the system's thread exit.
            HANDLE waits[2] = {thread, m_stoppedEvent.Get()};
            DWORD count = s_inLibraryDetach.load() ? 2 : 1;
            finished = WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
        }
        if (!finished)
            finished = WaitForSingleObject(m_stoppedEvent.Get(), 0) == WAIT_OBJECT_0;
        // Ended from outside before its final drain, perhaps holding the drain lock.
        if (!finished)
            DrainAtExit();
        m_thread.Reset();
    }
    if (m_joined)
        CZelExitDrainList::Leave(this);
}

bool CZelAsyncWriter::Start(bool truncateFirst)
{
    m_truncateFirst = truncateFirst;
    m_buffer.reset(new (std::nothrow) char[kChannelSize]);
    m_stoppedEvent.Reset(CreateEventW(NULL, FALSE, FALSE, NULL));
    if (!m_buffer || !m_channel.Reserve() || !m_stoppedEvent.IsValid())
        return false;
    m_thread.Reset(CreateThread(NULL, kThreadStackReservation, ThreadProc, this,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, NULL));
    if (!m_thread.IsValid())
        return false;
    SetThreadPriority(m_thread.Get(), THREAD_PRIORITY_LOWEST);
    CZelExitDrainList::Join(this);
    m_joined = true;
    // Under Wine a thread that ExitProcess ends while it is still being started takes the
    // whole process down. A host that writes a few records and exits at once can get there
    // within microseconds, so the thread is given the moment it needs to begin running.
    // Bounded: under the loader lock (a GetLog from a DllMain) it cannot begin until later.
    DWORD start = GetTickCount();
    while (!m_started.load() && GetTickCount() - start < kWriterStartWaitMilliseconds)
        Sleep(1);
    return true;
}

DWORD WINAPI CZelAsyncWriter::ThreadProc(LPVOID writer)
{
    static_cast<CZelAsyncWriter*>(writer)->Run();
    return 0;
}

void CZelAsyncWriter::Run()
{
    m_started.store(true);
    for (;;) {
        bool asked = WaitForWork(kPollMilliseconds);
        if (m_stopRequested.load())
            break;
        if (asked)
            ZEL_SEAM(kWriterWokenByFill, this);
        else
            ZEL_SEAM(kWriterWokenByPoll, this);
        Drain(true);
    }
    for (int call = 0; call < kFinalDrainCalls; ++call) {
        if (!FAILED(Drain()))
            break;
    }
    SetEvent(m_stoppedEvent.Get());
}

ZEL_HOT bool CZelAsyncWriter::Accept(const void* data, unsigned long size, bool rotateBefore)
{
    const char* bytes = static_cast<const char*>(data);
    // Where these bytes will start; a full list of marks (which the sizes allowed never
    // bring about) leaves the file to grow instead.
    unsigned put = m_marksPut.load(std::memory_order_relaxed);
    if (rotateBefore && put - m_marksTaken.load() < kMarkSlots) {
        m_marks[put % kMarkSlots] = m_channel.WritePosition();
        m_marksPut.store(put + 1, std::memory_order_release);
    }
    // The usual record: it fits the room there is.
    if (size < kChannelSize && m_channel.Append(bytes, size)) {
        WakeWriterIfHalfFull();
        return true;
    }
    while (size > 0) {
        // A record that fits the channel goes in whole; a larger one as room is made.
        unsigned long need = size < kChannelSize ? size : 1;
        if (m_channel.Room() < need && !WaitForRoom(need))
            return false;
        unsigned long room = m_channel.Room();
        unsigned long piece = size < room ? size : room;
        m_channel.Append(bytes, piece);
        bytes += piece;
        size -= piece;
        WakeWriterIfHalfFull();
    }
    return true;
}

// Half full: the writer drains now rather than at its next poll. The flag keeps it to one
// wake per drain.
ZEL_HOT void CZelAsyncWriter::WakeWriterIfHalfFull()
{
    if (!m_wakeRequested.load(std::memory_order_relaxed) && m_channel.HasPendingAtLeast(kChannelSize / 2) &&
        !m_wakeRequested.exchange(true))
        WakeWriterThread();
}

bool CZelAsyncWriter::WaitForRoom(unsigned long size)
{
    if (!m_wakeRequested.exchange(true))
        WakeWriterThread();
    bool ok = true;
    AcquireSRWLockExclusive(&m_roomLock);
    m_writerWaiting.store(true);
    // Announced before the room is looked at again; the drain moves the read position
    // before it looks at the announcement, so one of the two always sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (m_channel.Room() < size) {
        if (IsStalled()) {
            ok = false;
            break;
        }
        SleepConditionVariableSRW(&m_room, &m_roomLock, kRoomWaitSliceMilliseconds, 0);
    }
    m_writerWaiting.store(false);
    ReleaseSRWLockExclusive(&m_roomLock);
    return ok;
}

// Up to one poll interval, or until asked to drain or to stop; true when asked to drain.
bool CZelAsyncWriter::WaitForWork(DWORD milliseconds)
{
    AcquireSRWLockExclusive(&m_wakeLock);
    if (!m_wakeRequested.load() && !m_stopRequested.load())
        SleepConditionVariableSRW(&m_wake, &m_wakeLock, milliseconds, 0);
    ReleaseSRWLockExclusive(&m_wakeLock);
    return m_wakeRequested.exchange(false);
}

// In user mode: a kernel event would cost the writer of a record a call into the system
// (under Wine a round trip to its server) at every wake.
void CZelAsyncWriter::WakeWriterThread()
{
    AcquireSRWLockExclusive(&m_wakeLock);
    ReleaseSRWLockExclusive(&m_wakeLock);
    WakeConditionVariable(&m_wake);
}

void CZelAsyncWriter::WakeWaitingWriters()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!m_writerWaiting.load())
        return;
    AcquireSRWLockExclusive(&m_roomLock);
    ReleaseSRWLockExclusive(&m_roomLock);
    WakeAllConditionVariable(&m_room);
}

ZelStatus CZelAsyncWriter::Drain()
{
    return Drain(false);
}

// Whether the opening goes on to another copy. After a burst's copy the writer thread
// polls for the next quarter of the channel, yielding the processor, rather than sleeping:
// waking a sleeping writer costs the writer of a record tens of microseconds under Wine.
bool CZelAsyncWriter::MoreToCopy(bool burst)
{
    if (burst && m_channel.Pending() < kBurstBytes && !m_stopRequested.load()) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&now);
        LONGLONG deadline = now.QuadPart + frequency.QuadPart * kBurstWaitMicroseconds / 1000000;
        while (m_channel.Pending() < kBurstBytes && now.QuadPart < deadline && !m_stopRequested.load()) {
            SwitchToThread();
            QueryPerformanceCounter(&now);
        }
    }
    return m_channel.Pending() > 0;
}

ZelStatus CZelAsyncWriter::Drain(bool linger)
{
    CScopedLock lock(m_drainLock.Get());
    int refusals = 0;
    while (m_channel.Pending() > 0) {
        unsigned long long untilMark = 0;
        if (AtMark(&untilMark) && untilMark == 0)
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
        while (copied && GetTickCount() - opened < kOpenWhileBusyMilliseconds &&
               !(AtMark(&untilMark) && untilMark == 0) &&
               MoreToCopy(linger && count >= kBurstBytes));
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

void CZelAsyncWriter::CloseFile()
{
    CScopedLock lock(m_drainLock.Get());
    m_target.Close();
}

// The file is emptied at its first opening when the stream was opened without
// LOGOPEN_APPEND; every later opening keeps it. The anchor follows the file as it is found.
bool CZelAsyncWriter::Open()
{
    bool first = m_anchor.load() < 0 || m_freshFile;
    bool truncate = m_freshFile ? m_freshTruncate : first && m_truncateFirst;
    if (!m_target.Open(truncate))
        return false;
    m_freshFile = false;
    unsigned long long size = 0;
    if (!m_target.Size(&size)) {
        DWORD error = GetLastError();
        m_target.Close();
        SetLastError(error);
        return false;
    }
    if (first) {
        SetAnchor(size);
        return true;
    }
    // Shorter than what was written: deleted or emptied by someone, so go on at its end
    // rather than leave a gap. Longer: written by someone else since, so go on after
    // that, unless the extra bytes are a failed write's own, which the retry overwrites.
    unsigned long long expected = OffsetOfNextByte();
    if (size < expected || (size > expected && !m_retrying))
        SetAnchor(size);
    return true;
}

bool CZelAsyncWriter::CopyOnce(unsigned long* copied)
{
    // Up to the next rotation at most: a record never straddles two files.
    unsigned long long untilMark = 0;
    unsigned long most = kChannelSize;
    if (AtMark(&untilMark) && untilMark < most)
        most = static_cast<unsigned long>(untilMark);
    unsigned long count = m_channel.CopyOut(m_buffer.get(), most);
    *copied = count;
    unsigned long long offset = OffsetOfNextByte();
    ZEL_SEAM(kBeforeFileWrite, this);
    if (ZEL_SEAM_REFUSES(kFileWrite, this) || !m_target.WriteAt(offset, m_buffer.get(), count)) {
        m_retrying = true;
        return false;
    }
    ZEL_SEAM(kAfterFileWrite, this);
    // In the file once written: a process that ends now keeps them, so they leave the
    // channel here; the flush for a failure of the system follows at the close.
    m_channel.Consume(count);
    m_retrying = false;
    ZEL_SEAM(kAfterConsume, this);
    WakeWaitingWriters();
    return true;
}

// True when a rotation is pending, with the bytes before it. Marks the drain has passed
// without reaching them (its bytes were dropped) are given up.
bool CZelAsyncWriter::AtMark(unsigned long long* untilMark)
{
    unsigned long long read = m_channel.ReadPosition();
    for (;;) {
        unsigned taken = m_marksTaken.load(std::memory_order_relaxed);
        if (taken == m_marksPut.load(std::memory_order_acquire))
            return false;
        unsigned long long mark = m_marks[taken % kMarkSlots];
        if (mark >= read) {
            *untilMark = mark - read;
            return true;
        }
        m_marksTaken.store(taken + 1, std::memory_order_release);
    }
}

// The drain has reached a record that starts a new file: the old one goes into the
// backups, as at the opening, and the next opening starts the new one.
void CZelAsyncWriter::RotateAtMark()
{
    m_target.Close();
    m_freshTruncate = RotateBackups(m_target.Path().c_str());
    m_freshFile = true;
    m_marksTaken.store(m_marksTaken.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// The file the bytes are for can never be opened: they are given up, so the records
// behind them are not held up. The next opening finds the file shorter than the anchor
// says and starts from its end.
void CZelAsyncWriter::DropPending()
{
    m_channel.Consume(m_channel.Pending());
    MarkProgress();
    WakeWaitingWriters();
}

unsigned long long CZelAsyncWriter::OffsetOfNextByte() const
{
    const Anchor& anchor = m_anchors[m_anchor.load()];
    return anchor.offset + (m_channel.ReadPosition() - anchor.position);
}

void CZelAsyncWriter::SetAnchor(unsigned long long offset)
{
    int current = m_anchor.load();
    int next = current == 0 ? 1 : 0;
    m_anchors[next].position = m_channel.ReadPosition();
    m_anchors[next].offset = offset;
    m_anchor.store(next);
}

void CZelAsyncWriter::MarkProgress()
{
    m_failing.store(false);
}

void CZelAsyncWriter::MarkFailure()
{
    if (!m_failing.load()) {
        m_failingSince.store(GetTickCount());
        m_failing.store(true);
    }
}

bool CZelAsyncWriter::IsStalled() const
{
    return m_failing.load() && GetTickCount() - m_failingSince.load() >= kStallMs;
}

// Windows has ended every other thread, the writer among them, wherever it was: in a copy
// (before or after its write, before it took the bytes out), in an opening, in a close.
// What is pending goes to the place the anchor gives; a copy that was cut short is written
// over with the same bytes. No lock, no allocation, no wait, nothing closed. Run once.
void CZelAsyncWriter::DrainAtExit()
{
    unsigned long pending = m_channel.Pending();
    if (pending == 0 || !m_buffer)
        return;
    int anchor = m_anchor.load();
    if (!m_target.OpenAtExit(anchor < 0 && m_truncateFirst))
        return;
    unsigned long long size = 0;
    bool known = m_target.Size(&size);
    unsigned long long offset = anchor < 0 ? size : OffsetOfNextByte();
    if (known && size < offset)
        offset = size;
    unsigned long count = m_channel.CopyOut(m_buffer.get(), kChannelSize);
    // Nothing is taken out of the channel: under Wine an ended thread may still be on its
    // way out, and the bytes are where they belong either way.
    if (m_target.WriteAt(offset, m_buffer.get(), count))
        m_target.FlushBuffers();
}
