#pragma once

#include <string>

// What the crash host (CrashHost.cpp) tells of its run in counts.bin, a file it maps: the
// system keeps the pages of a mapped file whatever ends the process, so the test reads
// after the death how far each writer had got.
struct CrashCounts {
    static const int kMaxLogs = 8;
    static const int kMaxThreads = 8;

    // Every writer thread has had its first record back.
    volatile long started;
    // A record's call failed (its status), and the writer stopped there.
    volatile long failed;
    // counts[log][thread]: how many of the thread's records into that log had returned
    // 0, published after each return.
    volatile long counts[kMaxLogs][kMaxThreads];
};

// The tag of thread t's records (support/FileRecord.h) in every log.
inline std::string CrashTag(int thread)
{
    return "t" + std::to_string(thread);
}
