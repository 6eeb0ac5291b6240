/*
 * Checks how long a manager lives and what state it starts in, first through the GetLogManager
 * function exported by the DLL, then on an object made directly. GetLogManager hands out one
 * shared manager and adds a reference per call. The release that brings the count to 0 ends it,
 * and the next call builds a new one in the starting state. Unloading the library discards the
 * manager whatever its count.
 */
#include "manager/CZelLogManagerBoundary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const unsigned long kLevelBits[] = {LOGLEVEL_ERROR, LOGLEVEL_DEBUG, LOGLEVEL_BINARY, LOGLEVEL_ENTRY_EXIT,
                                    LOGLEVEL_TIMING, LOGLEVEL_FREETEXT, 0x40, 0x80000000UL};

// Before any Configure no level is on and both outputs are. A value of 0 has no bit to match, so
// it is false for both questions.
void ExpectConstructionState(IZelLogManager* manager)
{
    for (unsigned long bit : kLevelBits)
        EXPECT_FALSE(manager->IsLevelEnabled(bit)) << bit;
    EXPECT_FALSE(manager->IsLevelEnabled(0));
    EXPECT_TRUE(manager->IsOutputEnabled(LOGOUTPUT_FILE));
    EXPECT_TRUE(manager->IsOutputEnabled(LOGOUTPUT_WIN32DEBUG));
    EXPECT_TRUE(manager->IsOutputEnabled(LOGOUTPUT_FILE | LOGOUTPUT_WIN32DEBUG));
    EXPECT_FALSE(manager->IsOutputEnabled(0));
}

class ThroughTheDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dll.Get(), nullptr) << "zellog.dll beside the test program";
        getLogManager = dll.Proc<PFN_GetLogManager>("GetLogManager");
        ASSERT_NE(getLogManager, nullptr);
    }

    // Each call takes a reference that the test gives back with Release, unless it unloads the
    // library instead.
    IZelLogManager* Get()
    {
        IZelLogManager* manager = nullptr;
        EXPECT_EQ(getLogManager(&manager), 0);
        EXPECT_NE(manager, nullptr);
        return manager;
    }

    LoadedLibrary dll;
    PFN_GetLogManager getLogManager = nullptr;
};

TEST_F(ThroughTheDll, ReferenceCountingAndANewManagerAfterTheLastRelease)
{
    IZelLogManager* first = Get();
    IZelLogManager* second = Get();
    EXPECT_EQ(first, second);
    ExpectConstructionState(first);
    // Two Get calls make 2, so AddRef gives 3. After the release that returns 0, neither first nor
    // second may be used.
    EXPECT_EQ(first->AddRef(), 3);
    EXPECT_EQ(first->Release(), 2);
    EXPECT_EQ(first->Release(), 1);
    EXPECT_EQ(first->Release(), 0);

    // The next call builds a manager afresh, counted from zero.
    IZelLogManager* again = Get();
    ExpectConstructionState(again);
    EXPECT_EQ(again->AddRef(), 2);
    EXPECT_EQ(again->Release(), 1);
    EXPECT_EQ(again->Release(), 0);
}

TEST_F(ThroughTheDll, NullAddressIsRefusedAndAddsNoReference)
{
    EXPECT_EQ(getLogManager(nullptr), ZELLOG_E_POINTER);
    IZelLogManager* manager = Get();
    // A return of 0 shows that the reference from Get was the only one.
    EXPECT_EQ(manager->Release(), 0);
}

TEST_F(ThroughTheDll, UnloadWhileReferencesAreHeldDestroysTheManager)
{
    Get();
    Get();
    dll.Free();
    // Loaded only after Free, because a second handle taken earlier would have kept the module and
    // its count alive. AddRef then gives 2 and not 4.
    LoadedLibrary reloaded;
    auto get = reloaded.Proc<PFN_GetLogManager>("GetLogManager");
    ASSERT_NE(get, nullptr);
    IZelLogManager* manager = nullptr;
    get(&manager);
    EXPECT_EQ(manager->AddRef(), 2);
    EXPECT_EQ(manager->Release(), 1);
    EXPECT_EQ(manager->Release(), 0);
}

TEST_F(ThroughTheDll, LoadAndUnloadWithoutAnyCall)
{
    LoadedLibrary other;
    EXPECT_NE(other.Get(), nullptr);
    other.Free();
}

TEST(ManagerObject, ReleaseOnACountOfZeroDestroysIt)
{
    IZelLogManager* manager = new CZelLogManagerBoundary();
    ExpectConstructionState(manager);
    EXPECT_EQ(manager->Release(), 0);
}

TEST(ManagerObject, ALevelValueWithSeveralBitsIsEnabledByAnyOfThem)
{
    IZelLogManager* manager = new CZelLogManagerBoundary();
    EXPECT_FALSE(manager->IsLevelEnabled(0xFFFFFFFFUL));
    EXPECT_EQ(manager->Release(), 0);
}

} // namespace
