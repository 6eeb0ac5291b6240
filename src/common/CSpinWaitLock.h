#pragma once

#include "common/CWaitPoint.h"
#include "common/Win32.h"

#include <atomic>

// A lock for short work that several threads may want at once, such as the records of one
// log. A thread that finds it taken spins for a moment, then yields, and only then sleeps.
// A critical section under contention hands itself to a thread that sleeps on it and
// stays unused until that thread has woken (under Wine tens of microseconds, for a record
// of two); here whichever thread comes next takes the lock as soon as it is free, and a
// sleeper is only woken to try again.
//
// Leaving costs a plain store and a look at the sleepers, no barrier: the barrier that keeps
// a wake from being lost is the sleeper's, made before each of its tries (see WaitFor).
//
// Re-entered by its owner, like a critical section. Built ready (nothing to initialise)
// and holds no system object, so it needs no deletion and nothing of it is left to
// release when Windows ends its owner at process exit. A lock that such an owner held is
// never entered while the process ends: Enter then returns false at once (see
// CZelProcessEnd), and the call that wanted it fails.
class CSpinWaitLock {
public:
    CSpinWaitLock();

    CSpinWaitLock(const CSpinWaitLock&) = delete;
    CSpinWaitLock& operator=(const CSpinWaitLock&) = delete;

    // Inline where no other thread holds the lock, the usual case. False, and nothing
    // taken, only while the process ends and an ended thread holds it.
    bool Enter()
    {
        DWORD self = CurrentThreadId();
        if (m_owner.load(std::memory_order_relaxed) != self && !Take(self) && !WaitFor(self))
            return false;
        ++m_depth;
        return true;
    }
    // Takes the lock only if that needs no wait; false, and nothing taken, otherwise.
    bool TryEnter()
    {
        DWORD self = CurrentThreadId();
        DWORD owner = m_owner.load(std::memory_order_relaxed);
        // Looked at before the exchange: a thread that tries again and again while another
        // holds the lock reads a shared line instead of taking it from the holder.
        if (owner != self && (owner != 0 || !Take(self)))
            return false;
        ++m_depth;
        return true;
    }
    void Leave()
    {
        if (--m_depth > 0)
            return;
        // Freed with a plain store, then the sleepers are looked at. No barrier between the
        // two: a barrier here waits for every store of the record before it, and a store
        // to a line another processor has read (an asynchronous log's channel, read by its
        // writer) takes a hundred nanoseconds and more to come back. The barrier is the
        // sleeper's instead (see WaitFor), which sleeps only after a millisecond of waiting.
        m_owner.store(0, std::memory_order_release);
        m_wake.WakeOne();
    }
    // Whether this thread holds the lock: a bracket whose Enter failed has nothing to leave.
    bool IsHeldHere() const { return m_owner.load(std::memory_order_relaxed) == CurrentThreadId(); }

    // Holds the lock for its lifetime; released on every way out. Built with kHeld it
    // takes over a lock its thread has already entered. Held is false only while the
    // process ends (see Enter).
    enum AlreadyHeld { kHeld };
    class Holder {
    public:
        explicit Holder(CSpinWaitLock& lock) : m_lock(lock), m_held(lock.Enter()) {}
        Holder(CSpinWaitLock& lock, AlreadyHeld) : m_lock(lock), m_held(true) {}
        ~Holder()
        {
            if (m_held)
                m_lock.Leave();
        }

        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        bool Held() const { return m_held; }

    private:
        CSpinWaitLock& m_lock;
        bool m_held;
    };

private:
    static const size_t kCacheLine = 64;

    // GetCurrentThreadId without the call into kernel32: the id in the thread's own block
    // (its ClientId.UniqueThread, at fs:0x24 on 32-bit Windows), read with the compiler's
    // intrinsic for the thread block.
    static const DWORD kThreadIdInThreadBlock = 0x24;
    static DWORD CurrentThreadId() { return __readfsdword(kThreadIdInThreadBlock); }

    bool Take(DWORD self)
    {
        DWORD free = 0;
        return m_owner.compare_exchange_strong(free, self, std::memory_order_seq_cst);
    }
    bool WaitFor(DWORD self);

    // The owner's thread id; 0 while free (no thread has the id 0). Alone in its cache
    // line, wherever the object lies: threads waiting for the lock read it all the time,
    // and a write by the owner to anything beside it would take the line from them.
    char m_beforeOwner[kCacheLine - sizeof(DWORD)];
    std::atomic<DWORD> m_owner;
    char m_afterOwner[kCacheLine - sizeof(DWORD)];
    // The owner's: 0 whenever the lock is free.
    long m_depth;
    // Where threads that spun and yielded in vain sleep until the lock is free.
    CWaitPoint m_wake;
};
