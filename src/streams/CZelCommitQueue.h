#pragma once

#include "common/CZelProcessEnd.h"
#include "common/CopyShort.h"
#include "streams/CZelRecordBatch.h"
#include "zellog.h"

#include <atomic>

// The writes that threads hand over while a file stream is busy with another thread's:
// whichever thread holds the stream next writes all of them at once (a synchronous stream
// with one WriteFile), so a log shared by many threads costs one system call, and one
// passing of the stream between processors, per handful of records instead of per record.
// Each writer waits until its own bytes are written (its ticket is done), so every write
// is still in the system before its call returns, and the bytes go in the order in which
// they were handed over.
//
// Nothing is copied or locked to hand bytes over: the ticket, on the writer's stack beside
// its bytes, is pushed onto a list with one exchange, and the bytes are read from where
// they are by the thread that writes them.
//
// Add may come from any threads at once; WriteAll only from the holder of the stream.
class CZelCommitQueue {
public:
    // A write handed over; it and its bytes stay where they are until it is done. A short
    // write's bytes are copied into the ticket itself, so that the thread that writes it
    // fetches one line from the other thread's processor instead of two.
    class alignas(64) Ticket {
    public:
        Ticket(const void* data, unsigned long size)
            : m_data(data), m_size(size), m_next(nullptr), m_status(ZELLOG_S_OK), m_done(false)
        {
            if (size <= sizeof(m_bytes)) {
                CopyBytes(m_bytes, data, size);
                m_data = m_bytes;
            }
        }
        bool IsDone() const { return m_done.load(std::memory_order_acquire); }
        ZelStatus Status() const { return m_status; }

    private:
        friend class CZelCommitQueue;
        const void* m_data;
        unsigned long m_size;
        Ticket* m_next;
        ZelStatus m_status;
        std::atomic<bool> m_done;
        char m_bytes[44];
    };
    static_assert(sizeof(Ticket) == 64, "a ticket and its short bytes fill one cache line");

    // limit: the most bytes written with one call; nothing is allocated before it is needed.
    explicit CZelCommitQueue(unsigned long limit);
    void SetLimit(unsigned long limit) { m_gathered.SetLimit(limit, 0); }

    CZelCommitQueue(const CZelCommitQueue&) = delete;
    CZelCommitQueue& operator=(const CZelCommitQueue&) = delete;

    void Add(Ticket* ticket);
    bool IsEmpty() const { return m_head.load(std::memory_order_acquire) == nullptr; }

    // Writes everything handed over, gathered into as few calls of write(data, size) as
    // the limit allows, or with a call each unless together; each write gets the status of
    // the call that carried it.
    //
    // While the process ends the writes handed over are dropped unread: their writers
    // were ended before their calls returned, and their bytes were on their stacks.
    template <typename Write>
    void WriteAll(Write write, bool together = true)
    {
        if (CZelProcessEnd::IsEnding()) {
            m_head.store(nullptr, std::memory_order_relaxed);
            return;
        }
        for (Ticket* first = TakeAll(); first;) {
            Ticket* after = together ? Gather(first) : first->m_next;
            // Nothing gathered: the first ticket was too big for it (or all of them were
            // empty), and is written from where it is.
            ZelStatus status = m_gathered.Size() != 0 ? write(m_gathered.Data(), m_gathered.Size())
                                                      : write(first->m_data, first->m_size);
            m_gathered.Clear();
            Complete(first, after, status);
            first = after;
        }
    }

private:
    // The list in the order of handing over.
    Ticket* TakeAll();
    // Copies the bytes of the tickets from first on, while they fit, into m_gathered;
    // returns the first ticket after them. A first ticket too big for it is left out of
    // m_gathered, to be written from where it is, and the result is its successor.
    Ticket* Gather(Ticket* first);
    static void Complete(Ticket* first, Ticket* after, ZelStatus status);

    std::atomic<Ticket*> m_head;
    // Only the holder of the stream touches it.
    CZelRecordBatch m_gathered;
};
