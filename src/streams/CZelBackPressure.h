#pragma once

class CWaitPoint;
class CZelChannel;
class CZelDrain;
class CZelLargeRecord;
class CZelRecordBatch;
class CZelRotationMarks;
class CZelWriterThread;

// What a producer (a host thread writing a record) does when the channel of an
// asynchronous log has no room for its record. The overflow policy is one:
//
// Block until stalled: the producer waits while the writer makes progress, and is refused
// whole (E_FAIL for its call) once the writer's drains have failed for CZelDrain::kStallMs,
// so that no call waits for ever on a file that cannot be opened or written. The writer is
// usually at work then and makes room within microseconds, so a producer spins for a
// while before it sleeps.
//
// Each record goes in all or nothing: one that fits the channel is put in whole once
// there is room for all of it; one larger than the channel is handed to the writer whole
// as its large record (CZelLargeRecord) once the one before it is written, or, when that
// cannot hold it, handed to the drain in one piece and written after what is pending,
// from where it is.
//
// One producer at a time (the stream's operation lock).
class CZelBackPressure {
public:
    CZelBackPressure(CZelChannel& channel, CZelLargeRecord& large, const CZelRotationMarks& marks, CZelDrain& drain,
                     CWaitPoint& room, CZelWriterThread& writer);

    CZelBackPressure(const CZelBackPressure&) = delete;
    CZelBackPressure& operator=(const CZelBackPressure&) = delete;

    // The whole record in, or nothing of it (false).
    bool Put(const void* data, unsigned long size);
    // The same for the record gathered in a batch, which a large record leaves with the
    // buffer of the large record before it, cleared (see CZelLargeRecord::Take).
    bool PutWhole(CZelRecordBatch& batch);

    // From now on a record larger than the channel is in the file before its call returns,
    // as the channel's records are in a crash journal before theirs do: none is handed to
    // the writer to be written later.
    void WriteLargeRecordsAtOnce() { m_largeAtOnce = true; }

private:
    template <typename Ready>
    bool WaitUntil(Ready ready);
    bool WaitForLarge();
    bool PutLarge(const void* data, unsigned long size);
    bool WriteDirect(const void* data, unsigned long size);
    void WakeWriterIfHalfFull();

    CZelChannel& m_channel;
    CZelLargeRecord& m_large;
    const CZelRotationMarks& m_marks;
    CZelDrain& m_drain;
    CWaitPoint& m_room;
    CZelWriterThread& m_writer;
    bool m_largeAtOnce;
};
