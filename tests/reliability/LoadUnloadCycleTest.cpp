// A DLL loaded and freed many times, as a host with plug-ins does. zellog.dll: each cycle
// takes the manager, configures it, writes records to a log and lets go of everything. The runtime probe (the smallest DLL of the same build):
// each cycle throws and catches inside it. Afterwards the process holds the handles and
// the committed private memory it held before; whatever a cycle leaves behind shows a
// thousandfold.
#include "runtime/RuntimeProbeHost.h"
#include "support/HostSession.h"
#include "support/ProcessFigures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

const int kCycles = 1000;
// The first cycles bring in what the process keeps for good: the system's caches, and
// the heap growing once to the size that the cycles reuse.
const int kWarmUpCycles = 3;
// A page or two of heap that Wine keeps committed for reuse may come or go; a leak of a
// few bytes per cycle is far above this after a thousand cycles.
const size_t kPrivateSlack = 2 * 4096;
// With writer threads coming and going, Wine may keep one more 64 KiB region committed,
// once: the same after 3,000 cycles as after 1,000.
const size_t kThreadsPrivateSlack = 65536 + kPrivateSlack;
const int kRecords = 5;

// Runs the cycle kWarmUpCycles times, then kCycles times between two readings of the
// process's figures, and checks that they did not grow.
void ExpectCyclesLeaveNothing(const char* what, const std::function<void()>& cycle,
                              size_t privateSlack = kPrivateSlack)
{
    for (int i = 0; i < kWarmUpCycles; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const unsigned long handlesBefore = OpenHandleCount();
    const size_t privateBefore = PrivateBytes();
    for (int i = 0; i < kCycles; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle()) << "cycle " << i;
    const unsigned long handlesAfter = OpenHandleCount();
    const size_t privateAfter = PrivateBytes();
    printf("%s, %d load/unload cycles: open handles %lu -> %lu, committed private bytes %lu -> %lu\n", what,
           kCycles, handlesBefore, handlesAfter, static_cast<unsigned long>(privateBefore),
           static_cast<unsigned long>(privateAfter));
    EXPECT_EQ(handlesAfter, handlesBefore);
    EXPECT_LE(privateAfter, privateBefore + privateSlack);
}

// One cycle of zellog.dll; with an asynchronous log its writer thread comes and goes too.
void ZellogCycle(const TempFolder& folder, bool async)
{
    HostSession host(folder.Path(), {{"LogWin32Debug", "No"}});
    ASSERT_TRUE(host.IsReady());
    IZelLog* log = host->GetLog("cycle.log", LOGOPEN_APPEND | (async ? LOGOPEN_ASYNC : 0));
    ASSERT_NE(log, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        ASSERT_EQ(log->LogTimed(LOGLEVEL_DEBUG, "record %d", i), 0);
        ASSERT_EQ(log->LogWithSource(LOGLEVEL_ERROR, "C:\\src\\cycle.cpp", 7, "record %d", i), 0);
    }
    // The log stays registered: the last Release flushes and closes it.
    host.End();
}

void ExpectZellogCyclesLeaveNothing(bool async)
{
    TempFolder folder;
    ExpectCyclesLeaveNothing(async ? "zellog.dll, asynchronous log" : "zellog.dll",
                             [&folder, async] { ZellogCycle(folder, async); },
                             async ? kThreadsPrivateSlack : kPrivateSlack);
    // Every cycle's records reached the file.
    const std::string text = ReadFileBytes(folder / "cycle.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), (kWarmUpCycles + kCycles) * 2 * kRecords);
}

TEST(LoadUnloadCycles, ZellogLeavesNoHandleAndNoMemoryBehind)
{
    ExpectZellogCyclesLeaveNothing(false);
}

// With a writer thread in each cycle: a FreeLibrary right after the last Release must not
// unmap code that the thread still runs on its way out.
TEST(LoadUnloadCycles, ZellogWithAnAsynchronousLogLeavesNothingBehind)
{
    ExpectZellogCyclesLeaveNothing(true);
}

TEST(LoadUnloadCycles, TheBuildLeavesNothingOfTheStaticRuntime)
{
    ExpectCyclesLeaveNothing("zellog_runtime_probe.dll", ExpectProbeCatchesInside);
}

} // namespace
