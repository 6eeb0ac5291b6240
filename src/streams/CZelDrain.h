#pragma once

#include "common/CCriticalSection.h"
#include "common/CWaitPoint.h"
#include "common/Win32.h"
#include "zellog.h"

#include <atomic>

class CZelAnchor;
class CZelChannel;
class CZelFileTarget;
class CZelLargeRecord;
class CZelRotationMarks;

// The drain of an asynchronous log: what is pending in its channel, and the large record
// handed to it whole (CZelLargeRecord), goes into its file. The writer thread drains every
// 10 ms, a host's Flush drains at once, and a producer with a record too large for the
// large record's room has it written here, after what is pending.
//
// A drain opens the file, writes what is pending from where it lies in the channel's ring,
// one WriteFile per run up to the ring's end, at the file offset where it belongs (see
// CZelAnchor), and takes the bytes out of the channel; the large record is written the
// same way in its place. Then it flushes and closes the file. Bytes that keep arriving
// meanwhile are written before the flush, within the same opening, and each run taken out
// gives the producer room while the next is written. The bytes leave the channel only
// once they are in the file, so a drain that could not write keeps them for the next one,
// and a drain repeated after its thread was ended part-way writes the same bytes at the
// same place again.
//
// The anchor follows the file: a file that is not the one written last (the first
// opening, a rotation, another log's file at the same name, known by its identity) is
// written on at its end, never emptied or overwritten; the file written last is written
// at the anchor's offset, unless someone else shortened or lengthened it since.
//
// One drain at a time, under the drain lock; the channel's consumer is whoever holds it.
class CZelDrain {
public:
    // How long drains may fail before a producer that finds no room is refused.
    static const DWORD kStallMs = 3000;

    // stopping: set when the writer thread stops, so that a drain does not linger.
    CZelDrain(CZelFileTarget& target, CZelChannel& channel, CZelLargeRecord& large, CZelRotationMarks& marks,
              CZelAnchor& anchor, CWaitPoint& room, const std::atomic<bool>& stopping);

    CZelDrain(const CZelDrain&) = delete;
    CZelDrain& operator=(const CZelDrain&) = delete;

    // Drains the channel into the file until it is empty or the file fails; E_FAIL when the
    // file could not be opened or written. linger: the writer thread's own drains wait a
    // moment for more of a burst before they close the file.
    ZelStatus Drain(bool linger);
    // Drain without waiting for the drain lock: false when another thread holds it.
    bool TryDrain();
    // A record too large for the channel and for the large record's room, written from
    // where it is: after everything pending, at its place, in one write. False when the
    // file could not be opened or written; nothing of the record is left in the file then.
    bool WriteDirect(const void* data, unsigned long size);

    // The drains have failed for kStallMs: producers give up waiting.
    bool IsStalled() const;

    // Closes the file if a drain left it open (none does).
    void CloseFile();

private:
    ZelStatus DrainHeld(bool linger);
    bool Open();
    bool HasPending();
    bool LargeDue();
    bool WriteNext(unsigned long* written);
    bool WriteRun(unsigned long long available, unsigned long* written);
    bool WriteLarge(unsigned long* written);
    void FreeLarge();
    bool MoreToWrite(bool burst);
    bool AtMark();
    void RotateAtMark();
    void DropPending();
    void TookOut(unsigned long count);
    void MarkProgress();
    void MarkFailure();

    CZelFileTarget& m_target;
    CZelChannel& m_channel;
    CZelLargeRecord& m_large;
    CZelRotationMarks& m_marks;
    CZelAnchor& m_anchor;
    CWaitPoint& m_room;
    const std::atomic<bool>& m_stopping;

    CCriticalSection m_lock;
    // Threads waiting for the drain lock; a lingering drain ends for them.
    std::atomic<long> m_awaited;
    // The last write failed part-way: the file may hold some of the bytes still pending,
    // which the retry writes over.
    bool m_retrying;
    std::atomic<bool> m_failing;
    std::atomic<DWORD> m_failingSince;
};
