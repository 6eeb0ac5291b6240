#pragma once

#include "common/Win32.h"

// The end of the library's life at process exit, in one place.
//
// When a process ends, Windows first ends every other thread wherever it was, then tells
// the DLLs under the loader lock. Whatever lock an ended thread held stays held (entering
// a critical section in that state ends the process at once, Windows since Vista; under
// Wine it waits for ever), the heap's lock may be among them, and a thread may have been
// ended half-way through a record or a drain. So while the process ends:
// - every wait of the library asks IsEnding first and does not wait: a lock is only
//   tried (Enter), a sleep does not sleep, and the call that needed the lock or the wait
//   fails with E_FAIL at once, so the host's own exit code and the DLLs detached later
//   are untouched;
// - nothing is allocated, freed, closed or waited for;
// - what the asynchronous logs hold is written once, by their exit drains, which take
//   out what they wrote; a record logged later goes straight to its file.
// The objects that must act differently at exit opt in as nodes: they join the list while
// they live, and EndAll runs their EndAtExit instead of their teardown.
class CZelProcessEnd {
public:
    // An object with bytes that must reach a file even when the process ends without
    // releasing it.
    class Node {
    public:
        // At process exit, on the one thread left: writes what is pending and takes it
        // out, without lock, allocation or wait. May run more than once.
        virtual void EndAtExit() = 0;

    protected:
        Node() : m_next(NULL), m_previous(NULL) {}
        ~Node() {}

    private:
        friend class CZelProcessEnd;
        Node* volatile m_next;
        Node* m_previous;
    };

    // True once the process has begun to end: every other thread is gone by then.
    static bool IsEnding();

    // The exit-aware entry of a lock: waits for it while the process runs; once it ends,
    // only tries, as an owner that was ended with it never leaves. False: not entered.
    static bool Enter(CRITICAL_SECTION* section);
    static bool Enter(SRWLOCK* lock);

    // A node joins while it has bytes to keep and leaves before it is destroyed, so the
    // walk at exit never meets freed memory. Joining and leaving take a lock; the walk
    // takes none: each change becomes visible to it with one pointer store made last, so
    // a thread ended half-way through a change leaves a list it can still follow.
    static void Join(Node* node);
    static void Leave(Node* node);

    // Runs every node's EndAtExit; the library's entry at process exit.
    static void EndAll();
    // What a release does while the process ends, in place of its teardown (which would
    // free memory and wait for threads that are gone): every node writes what it holds,
    // and the objects stay. True when the process ends and this was done.
    static bool EndInsteadOfRelease();
};
