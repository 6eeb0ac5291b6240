#pragma once

#include "common/CCriticalSection.h"
#include "common/CWaitPoint.h"
#include "common/Win32.h"
#include "zellog.h"

#include <atomic>
#include <memory>

class CZelAnchor;
class CZelChannel;
class CZelFileTarget;
class CZelRotationMarks;

// The drain of an asynchronous log: what is pending in its channel goes into its file.
// The writer thread drains every 10 ms, a host's Flush drains at once, and a producer
// with a record larger than the channel has it written here, after what is pending.
//
// A drain opens the file, copies what is pending out of the channel with one copy, writes
// it with one WriteFile at the file offset where it belongs (see CZelAnchor), takes the
// bytes out of the channel, flushes and closes the file. Bytes that keep arriving
// meanwhile are copied the same way before the flush, within the same opening. The bytes
// leave the channel only once they are in the file, so a drain that could not write keeps
// them for the next one, and a drain repeated after its thread was ended part-way writes
// the same bytes at the same place again.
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
    CZelDrain(CZelFileTarget& target, CZelChannel& channel, CZelRotationMarks& marks, CZelAnchor& anchor,
              CWaitPoint& room, const std::atomic<bool>& stopping);

    CZelDrain(const CZelDrain&) = delete;
    CZelDrain& operator=(const CZelDrain&) = delete;

    // The buffer of one copy, the channel's size; false without memory.
    bool Reserve();
    // The buffer, for the exit drain, which must allocate nothing.
    char* Buffer() const { return m_buffer.get(); }

    // Drains the channel into the file until it is empty or the file fails; E_FAIL when the
    // file could not be opened or written. linger: the writer thread's own drains wait a
    // moment for more of a burst before they close the file.
    ZelStatus Drain(bool linger);
    // Drain without waiting for the drain lock: false when another thread holds it.
    bool TryDrain();
    // A record too large for the channel, written from where it is: after everything
    // pending, at its place, in one write. False when the file could not be opened or
    // written; nothing of the record is left in the file then.
    bool WriteDirect(const void* data, unsigned long size);

    // The drains have failed for kStallMs: producers give up waiting.
    bool IsStalled() const;

    // Closes the file if a drain left it open (none does).
    void CloseFile();

private:
    ZelStatus DrainHeld(bool linger);
    bool Open();
    bool CopyOnce(unsigned long* copied);
    bool MoreToCopy(bool burst);
    bool AtMark();
    void RotateAtMark();
    void DropPending();
    void TookOut(unsigned long count);
    void MarkProgress();
    void MarkFailure();

    CZelFileTarget& m_target;
    CZelChannel& m_channel;
    CZelRotationMarks& m_marks;
    CZelAnchor& m_anchor;
    CWaitPoint& m_room;
    const std::atomic<bool>& m_stopping;

    CCriticalSection m_lock;
    std::unique_ptr<char[]> m_buffer;
    // The last write failed part-way: the file may hold some of the bytes still pending,
    // which the retry writes over.
    bool m_retrying;
    std::atomic<bool> m_failing;
    std::atomic<DWORD> m_failingSince;
};
