#pragma once

#include "common/CWaitPoint.h"
#include "common/CZelChannel.h"
#include "common/CZelProcessEnd.h"
#include "streams/CZelAnchor.h"
#include "streams/CZelBackPressure.h"
#include "streams/CZelDrain.h"
#include "streams/CZelExitDrain.h"
#include "streams/CZelJournal.h"
#include "streams/CZelLargeRecord.h"
#include "streams/CZelRotationMarks.h"
#include "streams/CZelWriterThread.h"
#include "zellog.h"

class CZelFileTarget;

// The asynchronous side of a file stream. The producers (the host's threads writing
// records) put their bytes into a channel of 20,480 bytes, and a record larger than that
// beside it, whole; the writer (a thread of the lowest priority) drains them into the file
// every 10 ms, and at once when the channel is half full or a large record waits.
// Its parts:
// - the channel (CZelChannel), the large record (CZelLargeRecord) and the rotation marks
//   (CZelRotationMarks);
// - the back-pressure on producers that find no room (CZelBackPressure);
// - the writer thread's start and stop (CZelWriterThread);
// - the drain, with the anchor of the channel in the file (CZelDrain, CZelAnchor);
// - the exit drain, which writes what is pending when the process ends (CZelExitDrain);
// - with the crash journal on, the journal that keeps the channel in a mapped file, so
//   that the records survive a crash of the host (CZelJournal).
//
// While the process ends (see CZelProcessEnd) the writer is gone: a record goes straight
// into the file, after what is pending, and a Flush is an exit drain.
class CZelAsyncWriter : private CZelProcessEnd::Node, private CZelWriterThread::Work {
public:
    static const unsigned long kChannelSize = 0x5000;

    // target: owned by the stream, outlives the writer.
    explicit CZelAsyncWriter(CZelFileTarget& target);
    // Stops the thread after its final drains; the bytes they could not write are lost.
    ~CZelAsyncWriter();

    CZelAsyncWriter(const CZelAsyncWriter&) = delete;
    CZelAsyncWriter& operator=(const CZelAsyncWriter&) = delete;

    // Sets up the channel and the thread; false when either cannot be had. journalFor: the
    // log's path when the channel is to live in a crash journal beside it (without one
    // to be had, the log runs as without).
    bool Start(const char* journalFor = nullptr);

    // Puts a record's bytes in, in order after everything put before, whole or not at all
    // (false). One producer at a time (the stream's operation lock). rotateBefore: these
    // bytes start a new file; the drain rotates the file when it reaches them.
    bool Accept(const void* data, unsigned long size, bool rotateBefore);
    // The same for a record gathered in a batch of CZelLargeRecord::kMostBytes' limit: a
    // large one is handed over in the batch's buffer, and the batch goes on in another,
    // cleared (see CZelLargeRecord::Take).
    bool AcceptWhole(CZelRecordBatch& batch, bool rotateBefore);

    // Drains the channel into the file until it is empty or the file fails; E_FAIL when
    // the file could not be opened or written. The host's Flush.
    ZelStatus Drain();

    // Closes the file if a drain left it open (none does).
    void CloseFile();

private:
    void Poll() override;
    void Finish() override;
    void EndAtExit() override;

    // Declared first, so that it outlives the channel whose ring it may hold.
    CZelJournal m_journal;
    CZelChannel m_channel;
    CZelLargeRecord m_large;
    CZelRotationMarks m_marks;
    CZelAnchor m_anchor;
    // Producers waiting for room; the drain wakes them.
    CWaitPoint m_room;
    CZelWriterThread m_thread;
    CZelDrain m_drain;
    CZelExitDrain m_exitDrain;
    CZelBackPressure m_backPressure;
    bool m_joined;
};
