#pragma once

#include "common/CCriticalSection.h"
#include "common/CZelChannel.h"
#include "common/ScopedHandle.h"
#include "common/Win32.h"
#include "streams/CZelExitDrainList.h"
#include "zellog.h"

#include <atomic>
#include <memory>

class CZelFileTarget;

// The asynchronous side of a file stream: its channel of 20,480 bytes, the writer thread
// of the lowest priority that drains it into the file, and the final drains.
//
// A drain opens the file, copies what is pending out of the channel with one copy, writes
// it with one WriteFile at the file offset where it belongs, takes the bytes out of the
// channel, flushes and closes the file. Bytes that keep arriving meanwhile are copied the
// same way before the flush, within the same opening. The bytes leave the channel only once they are in
// the file, and where a byte goes follows from its place in the channel and one anchor
// (this channel position is at that file offset) kept since the file was opened. So a
// drain repeated after its thread was ended part-way writes the same bytes at the same
// place again instead of adding them, and a drain that could not write keeps its bytes
// for the next one.
//
// The thread wakes every 10 ms, and at once when the channel is half full. A Write waits
// while its record does not fit; when the drains have made no progress for a few seconds
// because the file cannot be opened or written, it gives up instead (see kStallMs) and
// puts nothing in, so a record is never left half-written.
class CZelAsyncWriter : private CZelExitDrainNode {
public:
    static const unsigned long kChannelSize = 0x5000;
    // How long drains may fail before a writer that finds no room is refused.
    static const DWORD kStallMs = 3000;

    // target: owned by the stream, outlives the writer.
    explicit CZelAsyncWriter(CZelFileTarget& target);
    // Stops the thread after its final drain; the bytes it could not write are lost.
    ~CZelAsyncWriter();

    CZelAsyncWriter(const CZelAsyncWriter&) = delete;
    CZelAsyncWriter& operator=(const CZelAsyncWriter&) = delete;

    // Sets up the channel, the events and the thread; false when any cannot be had.
    // truncateFirst: the first opening empties the file (the stream was opened without
    // LOGOPEN_APPEND, and the old file became a backup).
    bool Start(bool truncateFirst);

    // Told by the library's entry while its detach destroys what is left: writer threads
    // cannot end then, only finish their final drain.
    static void SetInLibraryDetach(bool inDetach);

    // Puts the bytes into the channel, in order after everything put before. One producer
    // at a time (the stream's operation lock). False when refused: nothing of a record
    // that fits the channel went in; of a larger one, which goes in piece by piece as
    // room is made, the pieces before the refusal did. rotateBefore: these bytes start a
    // new file; the drain rotates the file when it reaches them.
    bool Accept(const void* data, unsigned long size, bool rotateBefore = false);

    // Drains the channel into the file until it is empty or the file fails; E_FAIL when
    // the file could not be opened or written. The writer thread and the host's Flush.
    ZelStatus Drain();

    // Closes the file if a drain left it open (it does not).
    void CloseFile();

private:
    struct Anchor {
        unsigned long long position;
        unsigned long long offset;
    };

    // Channel positions before which the file is rotated, oldest first: put by the
    // producer, taken by the drain. Each starts a record that needs a file of its own, and
    // the smallest size is 1 KiB, so a channel-full of bytes holds far fewer than this.
    static const unsigned kMarkSlots = 64;

    static DWORD WINAPI ThreadProc(LPVOID writer);
    bool AtMark(unsigned long long* untilMark);
    void RotateAtMark();
    void Run();
    bool Open();
    bool CopyOnce(unsigned long* copied);
    void DropPending();
    unsigned long long OffsetOfNextByte() const;
    void SetAnchor(unsigned long long offset);
    void MarkProgress();
    void MarkFailure();
    bool IsStalled() const;
    void WakeWriterIfHalfFull();
    bool WaitForRoom(unsigned long size);
    void WakeWaitingWriters();
    bool WaitForWork(DWORD milliseconds);
    bool MoreToCopy(bool burst);
    // linger: the writer thread's own drains wait a moment for more of a burst before
    // they close the file.
    ZelStatus Drain(bool linger);
    void WakeWriterThread();
    void DrainAtExit() override;

    CZelFileTarget& m_target;
    bool m_truncateFirst;
    CZelChannel m_channel;
    // What one drain writes, copied out of the channel; the exit drain reuses it.
    std::unique_ptr<char[]> m_buffer;

    // One drain at a time: the writer thread, a host's Flush, the final drain.
    CCriticalSection m_drainLock;
    // Where the channel's bytes go in the file: two slots, the current one named by the
    // index (-1 before the first opening), so the anchor is replaced by one store.
    Anchor m_anchors[2];
    std::atomic<int> m_anchor;
    // The last write failed part-way: the file may hold some of the bytes still pending.
    bool m_retrying;

    unsigned long long m_marks[kMarkSlots];
    std::atomic<unsigned> m_marksPut;
    std::atomic<unsigned> m_marksTaken;
    // After a rotation: the next opening starts the new file (emptied unless the old one
    // could not move away) and anchors it afresh.
    bool m_freshFile;
    bool m_freshTruncate;

    std::atomic<bool> m_failing;
    std::atomic<DWORD> m_failingSince;

    // Writers waiting for room, and the drain telling them of it.
    SRWLOCK m_roomLock;
    CONDITION_VARIABLE m_room;
    std::atomic<bool> m_writerWaiting;

    // The writer thread's sleep between drains, and what ends it early.
    SRWLOCK m_wakeLock;
    CONDITION_VARIABLE m_wake;
    std::atomic<bool> m_wakeRequested;
    std::atomic<bool> m_stopRequested;

    // Set when the final drain is done: the one thing a detach may wait for.
    CKernelHandle m_stoppedEvent;
    CKernelHandle m_thread;
    std::atomic<bool> m_started;
    bool m_joined;

    static std::atomic<bool> s_inLibraryDetach;
};
