// GetLogManager meeting the last Release of the manager, through the DLL: at random, by
// threads that take and give back references without holding one, and at the two moments
// where the last Release can be met, held there by the seams of zellog_seams.dll.
#include "zellog.h"
#include "common/Seams.h"
#include "support/SeamsControls.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const DWORD kDeadlineMs = 20000;

// A manager handed out with a reference is alive and fresh: its count can go up and
// down again, and nothing has configured it.
bool IsUsable(IZelLogManager* manager)
{
    if (!manager || !manager->IsOutputEnabled(LOGOUTPUT_FILE) || manager->IsLevelEnabled(LOGLEVEL_ERROR))
        return false;
    long up = manager->AddRef();
    long down = manager->Release();
    return up >= 2 && down >= 1;
}

TEST(SingletonRace, ThreadsTakingAndGivingBackTheOnlyReferences)
{
    LoadedLibrary dll;
    auto getLogManager = dll.Proc<PFN_GetLogManager>("GetLogManager");
    ASSERT_NE(getLogManager, nullptr);
    const int kThreads = 4;
    const int kPairs = 100000;
    std::atomic<int> unusable(0);
    std::atomic<int> failed(0);
    {
        ThreadGroup threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.Add([&] {
                for (int i = 0; i < kPairs; ++i) {
                    IZelLogManager* manager = nullptr;
                    if (getLogManager(&manager) != 0 || !manager) {
                        ++failed;
                        continue;
                    }
                    if (!IsUsable(manager))
                        ++unusable;
                    manager->Release();
                }
            });
        }
        threads.Start();
        threads.Join(kDeadlineMs);
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(unusable.load(), 0);
    IZelLogManager* after = nullptr;
    ASSERT_EQ(getLogManager(&after), 0);
    EXPECT_TRUE(IsUsable(after));
    EXPECT_EQ(after->Release(), 0);
}

class HeldRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(seams.IsReady());
        getLogManager = dll.Proc<PFN_GetLogManager>("GetLogManager");
        ASSERT_NE(getLogManager, nullptr);
        ASSERT_EQ(getLogManager(&first), 0);
    }

    // The last reference is given back on another thread, which the seam holds at the point.
    void ReleaseOnAnotherThreadHeldAt(Seams::Point point)
    {
        seams.HoldAt(point);
        IZelLogManager* manager = first;
        std::atomic<long>* result = &releaseResult;
        releaser.Add([manager, result] { result->store(manager->Release()); });
        releaser.Start();
        ASSERT_TRUE(seams.WaitUntilHeld(point, kDeadlineMs));
    }

    void LetItGo(Seams::Point point)
    {
        seams.Release(point);
        releaser.Join(kDeadlineMs);
    }

    LoadedLibrary dll{"zellog_seams.dll"};
    SeamsControls seams{dll};
    PFN_GetLogManager getLogManager = nullptr;
    IZelLogManager* first = nullptr;
    std::atomic<long> releaseResult{-1};
    ThreadGroup releaser;
};

// Met before the last Release has decided: the reference added keeps the manager alive.
TEST_F(HeldRelease, BeforeItDecidesTheManagerIsKept)
{
    ReleaseOnAnotherThreadHeldAt(Seams::kManagerReleaseDeciding);
    IZelLogManager* second = nullptr;
    ASSERT_EQ(getLogManager(&second), 0);
    EXPECT_EQ(second, first);
    LetItGo(Seams::kManagerReleaseDeciding);
    EXPECT_EQ(releaseResult.load(), 1) << "the Release that was to be the last leaves this reference";
    EXPECT_TRUE(IsUsable(second));
    EXPECT_EQ(second->Release(), 0);
}

// Met while the manager is being destroyed: a new manager, and the old one goes its way.
TEST_F(HeldRelease, WhileItDestroysANewManagerIsMade)
{
    ReleaseOnAnotherThreadHeldAt(Seams::kManagerDestroying);
    IZelLogManager* second = nullptr;
    ASSERT_EQ(getLogManager(&second), 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsUsable(second));
    LetItGo(Seams::kManagerDestroying);
    EXPECT_EQ(releaseResult.load(), 0);
    EXPECT_TRUE(IsUsable(second));
    EXPECT_EQ(second->Release(), 0);
}

} // namespace
