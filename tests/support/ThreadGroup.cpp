/*
 * Holds the added threads at one shared event until Start sets it, then collects them in Join
 * under a common deadline.
 */
#include "support/ThreadGroup.h"

#include <stdio.h>

// Manual reset: one SetEvent frees all waiting threads, and a thread added afterwards runs at
// once.
ThreadGroup::ThreadGroup() : m_go(CreateEventW(NULL, TRUE, FALSE, NULL)) {}

ThreadGroup::~ThreadGroup()
{
    // Threads of a group that was never started would otherwise wait forever, and the Join with
    // them.
    Start();
    Join(INFINITE);
}

void ThreadGroup::Add(std::function<void()> work)
{
    // Each member has its own heap block, so the pointer given to its thread survives growth of
    // the vector.
    m_members.emplace_back(new Member{std::move(work), m_go.Get()});
    HANDLE thread = CreateThread(NULL, 0, Run, m_members.back().get(), 0, NULL);
    if (!thread) {
        fprintf(stderr, "ThreadGroup: CreateThread failed (%lu)\n", GetLastError());
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    m_threads.push_back(thread);
}

void ThreadGroup::Start()
{
    SetEvent(m_go.Get());
}

void ThreadGroup::Join(unsigned long timeoutMs)
{
    DWORD start = GetTickCount();
    for (HANDLE thread : m_threads) {
        DWORD spent = GetTickCount() - start;
        // With 1000 ms allowed and 300 spent, the next thread gets 700. Once the time is used up,
        // 0 still accepts threads that have finished.
        DWORD left = timeoutMs == INFINITE ? INFINITE : spent >= timeoutMs ? 0 : timeoutMs - spent;
        if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0) {
            fprintf(stderr, "ThreadGroup: threads still running after %lu ms; ending the test program\n",
                    timeoutMs);
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        CloseHandle(thread);
    }
    // A later Join, such as the destructor's, must not wait on closed handles.
    m_threads.clear();
}

DWORD WINAPI ThreadGroup::Run(LPVOID parameter)
{
    Member* member = static_cast<Member*>(parameter);
    WaitForSingleObject(member->go, INFINITE);
    member->work();
    return 0;
}
