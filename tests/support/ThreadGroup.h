#pragma once

#include "common/ScopedHandle.h"
#include "common/Win32.h"

#include <functional>
#include <memory>
#include <vector>

// Threads that start together and are waited for with a deadline. Their work may not
// outlive the objects it uses, so a group whose threads miss the deadline ends the
// process (after saying so) rather than let the test tear down under them.
class ThreadGroup {
public:
    ThreadGroup();
    ~ThreadGroup();

    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Adds a thread that waits for Start, then runs the work.
    void Add(std::function<void()> work);
    void Start();
    // Waits for every thread at most timeoutMs in all.
    void Join(unsigned long timeoutMs);

private:
    struct Member {
        std::function<void()> work;
        HANDLE go;
    };
    static DWORD WINAPI Run(LPVOID member);

    CKernelHandle m_go;
    std::vector<std::unique_ptr<Member>> m_members;
    std::vector<HANDLE> m_threads;
};
