#pragma once

#include "common/Win32.h"

// An object with bytes that must reach a file even when the process ends without
// releasing it: the asynchronous writers. They join the list while they run.
class CZelExitDrainNode {
public:
    // Writes what is pending once, at process exit, after Windows has ended every other
    // thread wherever it was: no lock, no allocation, no wait.
    virtual void DrainAtExit() = 0;

protected:
    CZelExitDrainNode() : m_next(NULL), m_previous(NULL) {}
    ~CZelExitDrainNode() {}

private:
    friend class CZelExitDrainList;
    CZelExitDrainNode* volatile m_next;
    CZelExitDrainNode* m_previous;
};

// The process's list of objects to drain at exit. Joining and leaving take a lock; the
// walk at exit takes none: each change becomes visible to it with one pointer store made
// last, so a thread ended half-way through a change leaves a list it can still follow.
// A node leaves the list before it is destroyed, so the walk never meets freed memory.
class CZelExitDrainList {
public:
    static void Join(CZelExitDrainNode* node);
    static void Leave(CZelExitDrainNode* node);
    static void DrainAllAtExit();
};
