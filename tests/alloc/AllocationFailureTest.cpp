// Every allocation of the library's operations, failed one at a time: the failure leaves
// as std::bad_alloc (or, for the allocations that may fail quietly, as the operation's
// status), no lock stays held, nothing leaks, and the library keeps working.
#include "FailingAllocator.h"

#include "manager/CZelLogManager.h"
#include "support/ConfiguredManager.h"
#include "support/FakeSettings.h"
#include "support/ProcessFigures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <functional>
#include <new>
#include <string>

namespace {

using namespace FailingAllocator;

const DWORD kDeadlineMs = 10000;

// A settings source that allocates nothing, so that every allocation counted is the
// library's own.
class FixedSettings : public IZelLogConfig {
public:
    FixedSettings(const char* logPath, const char* level) : m_logPath(logPath), m_level(level) {}

    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override
    {
        const char* value = strcmp(key, "LogPath") == 0 ? m_logPath : strcmp(key, m_level) == 0 ? "Yes" : NULL;
        if (!value)
            return ZELLOG_E_FAIL;
        lstrcpynA(buffer, value, static_cast<int>(size));
        return 0;
    }
    ZelStatus Release() override
    {
        ++releases;
        return 0;
    }

    int releases = 0;

private:
    const char* m_logPath;
    const char* m_level;
};

struct WalkResult {
    long allocations = 0; // made by the operation when none fails
    int thrown = 0;       // failures that left the operation as std::bad_alloc
    int quiet = 0;        // failures of nothrow or task allocations, answered by a status
};

// Runs the operation with its first allocation failing, then its second, and so on,
// until a run makes no allocation that could be failed. Before each run the prepare
// step sets up what the operation works on; after it the undo step gives back whatever
// the run obtained. Then the allocation balance must be as before, and the probe, on
// another thread, must finish: it takes the locks the operation took.
WalkResult WalkAllocations(const std::function<void()>& operation, const std::function<void()>& undo,
                           const std::function<void()>& probe, const std::function<void()>& prepare = [] {})
{
    WalkResult result;
    // Once first, so that what the system sets up for a program's first threads is not
    // counted against the library.
    EXPECT_TRUE(RunWithDeadline(probe, kDeadlineMs));
    unsigned long handles = OpenHandleCount();
    for (long failAt = 1;; ++failAt) {
        long live = LiveBlocks();
        long liveTask = LiveTaskBlocks();
        prepare();
        bool threw = false;
        Arm(failAt);
        try {
            operation();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        long counted = Disarm();
        Kind failed = FailedKind();
        undo();
        long leaked = LiveBlocks() - live;
        long leakedTask = LiveTaskBlocks() - liveTask;

        EXPECT_EQ(leaked, 0) << "blocks left after failing allocation " << failAt;
        EXPECT_EQ(leakedTask, 0) << "task blocks left after failing allocation " << failAt;
        if (failed == kNone) {
            EXPECT_FALSE(threw);
            result.allocations = counted;
            break;
        }
        EXPECT_EQ(threw, failed == kThrowing) << "allocation " << failAt << " of kind " << failed;
        EXPECT_TRUE(RunWithDeadline(probe, kDeadlineMs)) << "a lock stayed held after allocation " << failAt;
        if (threw)
            ++result.thrown;
        else
            ++result.quiet;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(OpenHandleCount(), handles);
    return result;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class AllocationFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        HookTaskAllocator();
        // The program's first exception makes the unwinder set up its locks, with
        // handles of their own; that must not count against the library.
        try {
            throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
        }
    }

    void Configure(std::map<std::string, std::string> values)
    {
        FakeSettings settings;
        settings.values = values;
        settings.values["LogPath"] = folder.Path();
        settings.values["LevelAll"] = "Yes";
        ASSERT_EQ(manager->Configure(&settings), 0);
    }

    // Another thread gets, writes and gives back a log of its own.
    std::function<void()> ManagerProbe()
    {
        CZelLogManager* m = manager.get();
        return [m] {
            IZelLog* other = m->GetLog("probe.log", 0);
            if (other) {
                other->Log(LOGLEVEL_DEBUG, "probe");
                m->ReleaseLog(other);
            }
        };
    }

    TempFolder folder;
    ManagerPtr manager{new CZelLogManager()};
};

TEST_F(AllocationFailure, CreatingTheSingleton)
{
    CZelLogManager* instance = nullptr;
    WalkResult walk = WalkAllocations(
        [&] { instance = CZelLogManager::GetOrCreateInstance(); },
        [&] {
            CZelLogManager::DestroyInstance();
            instance = nullptr;
        },
        [] {
            CZelLogManager::GetOrCreateInstance();
            CZelLogManager::DestroyInstance();
        });
    EXPECT_GT(walk.thrown, 0);

    // A failed creation leaves no half-made singleton behind.
    instance = CZelLogManager::GetOrCreateInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(CZelLogManager::GetOrCreateInstance(), instance);
    EXPECT_FALSE(instance->IsLevelEnabled(LOGLEVEL_ERROR));
    CZelLogManager::DestroyInstance();
}

TEST_F(AllocationFailure, ConfigureKeepsTheSourceHeldUntilReleased)
{
    const std::string logPath = folder.Path() + "a folder with a long name";
    FixedSettings settings(logPath.c_str(), "LevelDebug");
    // Configured once first: the folder it keeps is the manager's state, not a leak.
    ASSERT_EQ(manager->Configure(&settings), 0);
    ZelStatus status = 0;
    WalkResult walk = WalkAllocations([&] { status = manager->Configure(&settings); },
                                      [&] { manager->ReleaseConfig(); }, ManagerProbe());
    EXPECT_GT(walk.thrown, 0);
    EXPECT_EQ(status, 0);
    // Every failed call left the source held; the ReleaseConfig after it gave it back.
    EXPECT_EQ(settings.releases, walk.thrown);
    EXPECT_EQ(manager->GetLogFolder(), folder.Path() + "a folder with a long name\\");
    EXPECT_TRUE(manager->IsLevelEnabled(LOGLEVEL_DEBUG));
}

struct GetLogCase {
    const char* label;
    unsigned long flags;
    std::map<std::string, std::string> outputs;
};

class GetLogWalk : public AllocationFailure, public ::testing::WithParamInterface<GetLogCase> {};

TEST_P(GetLogWalk, EveryAllocation)
{
    Configure(GetParam().outputs);
    const char* name = "a log whose name is long.log";
    IZelLog* log = nullptr;
    WalkResult walk = WalkAllocations([&] { log = manager->GetLog(name, GetParam().flags); },
                                      [&] {
                                          if (log)
                                              manager->ReleaseLog(log);
                                          log = nullptr;
                                      },
                                      ManagerProbe());
    EXPECT_GT(walk.thrown, 0);

    log = manager->GetLog(name, GetParam().flags);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(manager->GetLog(name, 0), log);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "works"), 0);
    manager->ReleaseLog(log);
    if (GetParam().outputs.count("LogFile") == 0) {
        EXPECT_EQ(ReadFileBytes(folder / name), "DEBUG: works\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, GetLogWalk,
    ::testing::Values(GetLogCase{"SyncFileAndDebugger", 0, {}}, GetLogCase{"AsyncFileAndDebugger", LOGOPEN_ASYNC, {}},
                      GetLogCase{"SyncFileOnly", 0, {{"LogWin32Debug", "No"}}},
                      GetLogCase{"AsyncFileOnly", LOGOPEN_ASYNC, {{"LogWin32Debug", "No"}}},
                      GetLogCase{"DebuggerOnly", 0, {{"LogFile", "No"}}}),
    [](const ::testing::TestParamInfo<GetLogCase>& info) { return std::string(info.param.label); });

// Records allocate only what does not fit their fixed buffers: the tabs of a deep
// indentation and the terminated copy of a long piece for the debugger.
TEST_F(AllocationFailure, EveryKindOfRecord)
{
    Configure({});
    IZelLog* log = manager->GetLog("records.log", 0);
    ASSERT_NE(log, nullptr);
    log->Indent(100);
    const std::string text(1500, 'x');
    std::function<void()> probe = [log] { log->Log(LOGLEVEL_DEBUG, "probe"); };
    ZelStatus status = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"Log", [&] { status = log->Log(LOGLEVEL_DEBUG, "%s", text.c_str()); }},
        {"LogWithSource",
         [&] { status = log->LogWithSource(LOGLEVEL_DEBUG, "C:\\src\\a.cpp", 7, "%s", text.c_str()); }},
        {"LogTimed", [&] { status = log->LogTimed(LOGLEVEL_DEBUG, "%s", text.c_str()); }},
        {"LogTimedWithSource",
         [&] { status = log->LogTimedWithSource(LOGLEVEL_DEBUG, "C:\\src\\a.cpp", 7, "%s", text.c_str()); }},
        {"LogBinary", [&] { status = log->LogBinary(LOGLEVEL_BINARY, 0, text.data(), 1500, true); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.first);
        WalkResult walk = WalkAllocations(kind.second, [] {}, probe);
        EXPECT_GT(walk.thrown, 0);
        EXPECT_EQ(status, 0);
    }

    // Failed records leave their written pieces; the next record still arrives whole.
    log->Indent(0);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "after"), 0);
    manager->ReleaseLog(log);
    EXPECT_TRUE(EndsWith(ReadFileBytes(folder / "records.log"), "DEBUG: after\r\n"));
}

// A depth whose tabs no memory holds fails the record the way every allocation fails:
// as std::bad_alloc, with the log's lock released and nothing written.
TEST_F(AllocationFailure, AnIndentationDeeperThanMemory)
{
    Configure({{"LogWin32Debug", "No"}});
    IZelLog* log = manager->GetLog("deep.log", 0);
    ASSERT_NE(log, nullptr);
    for (long depth : {LONG_MAX, LONG_MAX - 1}) {
        log->Indent(0);
        log->Indent(depth);
        EXPECT_THROW(log->Log(LOGLEVEL_DEBUG, "deep"), std::bad_alloc) << depth;
        EXPECT_TRUE(RunWithDeadline(
            [log] {
                try {
                    log->Log(LOGLEVEL_DEBUG, "deep too");
                } catch (const std::bad_alloc&) {
                }
            },
            kDeadlineMs));
    }
    manager->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(folder / "deep.log"), "");
}

TEST_F(AllocationFailure, BeginBinary)
{
    Configure({});
    IZelLog* log = manager->GetLog("captures.log", 0);
    ASSERT_NE(log, nullptr);
    ZelCaptureHandle capture = 0;
    ZelStatus status = -1;
    WalkResult walk = WalkAllocations(
        [&] {
            capture = 0;
            status = log->BeginBinary("a capture whose name is long", LOGDUMP_RAW, &capture);
        },
        [&] {
            if (status == 0)
                log->EndBinary(capture);
            status = -1;
        },
        [log] { log->Log(LOGLEVEL_DEBUG, "probe"); });
    EXPECT_GT(walk.thrown, 0);

    ASSERT_EQ(log->BeginBinary("works", LOGDUMP_RAW, &capture), 0);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, capture, "abc", 3, false), 0);
    EXPECT_EQ(log->EndBinary(capture), 0);
    manager->ReleaseLog(log);
    // The probes' records, then the dump.
    EXPECT_TRUE(EndsWith(ReadFileBytes(folder / "captures.log"),
                         "DEBUG: probe\r\n\r\n<<<<<<<<<< Start binary output\r\nworks\r\nabc\r\n"
                         "           End binary output >>>>>>>>>>\r\n"));
}

// Each run on a fresh capture, whose first bytes make it take the room it keeps them in.
TEST_F(AllocationFailure, LogBinaryIntoACapture)
{
    Configure({});
    IZelLog* log = manager->GetLog("captures.log", 0);
    ASSERT_NE(log, nullptr);
    ZelCaptureHandle capture = 0;
    const std::string bytes(1500, 'b');
    ZelStatus status = -1;
    WalkAllocations([&] { status = log->LogBinary(LOGLEVEL_BINARY, capture, bytes.data(), 1500, true); },
                    [&] { log->EndBinary(capture); }, [log] { log->Log(LOGLEVEL_DEBUG, "probe"); },
                    [&] { log->BeginBinary("bytes", LOGDUMP_RAW, &capture); });
    EXPECT_EQ(status, 0);
    manager->ReleaseLog(log);
    EXPECT_TRUE(EndsWith(ReadFileBytes(folder / "captures.log"),
                         "bytes\r\n" + bytes + "\r\n           End binary output >>>>>>>>>>\r\n"));
}

// A capture with every kind of dump, the file included; the capture is ended from the
// moment EndBinary finds it, so a failure part way leaves nothing open.
TEST_F(AllocationFailure, EndBinary)
{
    Configure({});
    IZelLog* log = manager->GetLog("captures.log", 0);
    ASSERT_NE(log, nullptr);
    const std::string bytes(100, 'e');
    ZelCaptureHandle capture = 0;
    ZelStatus status = -1;
    int stillOpen = 0;
    WalkResult walk = WalkAllocations([&] { status = log->EndBinary(capture); },
                                      [&] {
                                          if (log->EndBinary(capture) != ZELLOG_E_INVALIDARG)
                                              ++stillOpen;
                                      },
                                      [log] { log->Log(LOGLEVEL_DEBUG, "probe"); },
                                      [&] {
                                          log->BeginBinary("a dump file with a long name.bin",
                                                           LOGDUMP_RAW | LOGDUMP_HEX | LOGDUMP_FILE, &capture);
                                          log->LogBinary(LOGLEVEL_BINARY, capture, bytes.data(), 100, false);
                                      });
    EXPECT_GT(walk.thrown, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stillOpen, 0);
    manager->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(folder / "a dump file with a long name.bin"), bytes);
}

// The writer thread copies through a fixed buffer when it cannot have one of the
// pending size; nothing is lost that way.
TEST_F(AllocationFailure, TheWriterThreadDrainsWithoutAnAllocation)
{
    Configure({{"LogWin32Debug", "No"}});
    IZelLog* log = manager->GetLog("async.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);
    std::string expected;
    struct Spared {
        Spared() { FailNothrowOnOtherThreads(true); }
        ~Spared() { FailNothrowOnOtherThreads(false); }
    } onlyThisThreadAllocates;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(log->Log(LOGLEVEL_DEBUG, "record %03d %s", i, std::string(i % 40, 'r').c_str()), 0);
        expected += "DEBUG: record " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + " " +
                    std::string(i % 40, 'r') + "\r\n";
    }
    manager->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(folder / "async.log"), expected);
}

} // namespace
