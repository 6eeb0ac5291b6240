#include "common/CSpinWaitLock.h"

#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

namespace {

const unsigned long kDeadlineMs = 30000;

// True when another thread can take the lock right now.
bool FreeForOthers(CSpinWaitLock& lock)
{
    bool taken = false;
    ThreadGroup other;
    other.Add([&] {
        taken = lock.TryEnter();
        if (taken)
            lock.Leave();
    });
    other.Start();
    other.Join(kDeadlineMs);
    return taken;
}

TEST(SpinWaitLock, ItsOwnerReentersAndOthersWaitForTheLastLeave)
{
    CSpinWaitLock lock;
    EXPECT_TRUE(FreeForOthers(lock));
    lock.Enter();
    EXPECT_TRUE(lock.TryEnter());
    lock.Enter();
    lock.Leave();
    lock.Leave();
    EXPECT_FALSE(FreeForOthers(lock)) << "still held once";
    lock.Leave();
    EXPECT_TRUE(FreeForOthers(lock));
}

// Every way of waiting: threads that find the lock held briefly take it while spinning,
// and a holder that keeps it for milliseconds sends the others through yielding into
// sleep, from which its leave must wake them.
TEST(SpinWaitLock, KeepsThreadsApartWhetherTheyWaitBrieflyOrSleep)
{
    const int kThreads = 8, kRounds = 2000;
    CSpinWaitLock lock;
    long inside = 0, overlaps = 0, count = 0;
    ThreadGroup threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.Add([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                CSpinWaitLock::Holder held(lock);
                if (++inside != 1)
                    ++overlaps;
                ++count;
                if (round % 500 == t)
                    Sleep(5);
                --inside;
            }
        });
    }
    threads.Start();
    threads.Join(kDeadlineMs);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(count, static_cast<long>(kThreads) * kRounds);
    EXPECT_TRUE(FreeForOthers(lock));
}

} // namespace
