/*
 * Checks that CScopedLock holds a critical section for exactly its scope, left normally or by an
 * exception, by having a second thread try to enter.
 */
#include "common/CScopedLock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Probe {
    CRITICAL_SECTION* section;
    bool entered;
};

DWORD WINAPI TryToEnter(LPVOID p)
{
    Probe* probe = static_cast<Probe*>(p);
    // Trying never blocks, so a held section leaves entered false instead of stalling the thread.
    if (TryEnterCriticalSection(probe->section)) {
        probe->entered = true;
        LeaveCriticalSection(probe->section);
    }
    return 0;
}

// True when another thread can enter the section right now.
bool FreeForOthers(CRITICAL_SECTION* section)
{
    Probe probe = {section, false};
    // A critical section admits its owner again, so a try from the calling thread would succeed
    // even while the lock is held.
    HANDLE thread = CreateThread(NULL, 0, TryToEnter, &probe, 0, NULL);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    return probe.entered;
}

class ScopedLockTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeCriticalSection(&section); }
    void TearDown() override { DeleteCriticalSection(&section); }
    CRITICAL_SECTION section;
};

TEST_F(ScopedLockTest, HoldsTargetForItsLifetime)
{
    {
        CScopedLock lock(&section);
        EXPECT_TRUE(lock.Held());
        EXPECT_FALSE(FreeForOthers(&section));
    }
    EXPECT_TRUE(FreeForOthers(&section));
}

TEST_F(ScopedLockTest, ReleasedWhenAnExceptionLeaves)
{
    try {
        CScopedLock lock(&section);
        // Unwinding to the handler destroys lock before the check below runs.
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(FreeForOthers(&section));
}

} // namespace
