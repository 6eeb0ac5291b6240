#pragma once

#include "common/CWaitPoint.h"
#include "common/ScopedHandle.h"
#include "common/Win32.h"

#include <atomic>

// The writer thread of an asynchronous log: its start and its stop, its sleep between
// drains and the wake that cuts the sleep short. The drains it runs are its Work's.
//
// The thread never runs the library's code after it has said it stopped, so that a
// FreeLibrary may unmap the library as soon as the stop was seen, and every stop waits
// for that signal and nothing else: the thread's own end needs the loader lock, which a
// DllMain (the library's detach, or a host DLL's that releases the manager) holds. The
// signal is the thread's last act in the library: its start function ends by jumping into
// SetEvent, which returns into the system's thread start, never here (the build checks the
// jump). A thread that had not begun to run when its start returned (it is held at the
// loader lock while a DllMain opens the log) keeps the library loaded with a reference of
// its own until its end, which it gives back with FreeLibraryAndExitThread; one that never
// began before its stop is left to end by itself at once.
class CZelWriterThread {
public:
    class Work {
    public:
        // One drain after a sleep.
        virtual void Poll() = 0;
        // The final drains, once the stop was asked for.
        virtual void Finish() = 0;

    protected:
        ~Work() {}
    };

    explicit CZelWriterThread(Work& work);
    // Stops the thread if it runs.
    ~CZelWriterThread();

    CZelWriterThread(const CZelWriterThread&) = delete;
    CZelWriterThread& operator=(const CZelWriterThread&) = delete;

    // Starts the thread at the lowest priority; false when it cannot be had.
    bool Start();

    // Producers: drain now rather than at the next poll. Pending: a wake is already asked
    // for and not yet taken by a drain.
    bool WakePending() const { return m_wakeRequested.load(std::memory_order_relaxed); }
    void Wake();

    // Asks for the final drains and waits for the thread's signal that they are done. False
    // when the thread did not run them (it never began, or was ended from outside): the
    // caller drains.
    bool Stop();
    // Set from the stop on: drains do not linger.
    const std::atomic<bool>& Stopping() const { return m_stopRequested; }

    // The thread's run, from its start function; returns the event to signal.
    struct Launch;
    static HANDLE Run(Launch* launch);

private:
    void Loop();

    Work& m_work;
    CWaitPoint m_wake;
    std::atomic<bool> m_wakeRequested;
    std::atomic<bool> m_stopRequested;
    // Set when the final drains are done: the one thing a stop waits for.
    CKernelHandle m_stopped;
    CKernelHandle m_thread;
    // Until the thread is known to have begun: what it starts from.
    Launch* m_launch;
    // The thread holds a reference to the library, which it gives back at its end.
    std::atomic<bool> m_threadHoldsLibrary;
};
