// Every allocation that zellog's operations make inside the DLL, failed one at a time.
// The DLL is zellog_seams.dll, zellog.dll built again from the same sources with an
// allocator that fails on demand, and this program drives it as a host drives zellog.dll:
// through GetLogManager and the three interfaces. Each failure comes back as the call's
// failure result, the program goes on, nothing stays allocated or locked, and another
// thread's call on the same objects then completes and writes what it should.
#include "support/FakeSettings.h"
#include "support/HostSession.h"
#include "support/ProcessFigures.h"
#include "support/SeamsControls.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

const DWORD kDeadlineMs = 10000;
const char kSeamsDll[] = "zellog_seams.dll";

// Runs the probe on a thread of its own: true when it finished within the deadline and
// found what it should.
bool ProbeFromAnotherThread(const std::function<bool()>& probe)
{
    auto passed = std::make_shared<std::atomic<bool>>(false);
    bool finished = RunWithDeadline([probe, passed] { passed->store(probe()); }, kDeadlineMs);
    return finished && passed->load();
}

// The DLL's first exception makes its unwinder set up locks, with handles of their own:
// done once before the walks, so that they are not counted against the library. The call
// must make a throwing allocation first.
void ThrowOnceInside(const SeamsControls& seams, const std::function<void()>& call)
{
    seams.ArmAllocations(1);
    call();
    seams.DisarmAllocations();
    EXPECT_EQ(seams.FailedAllocationKind(), kZelSeamsThrowing);
}

// Runs the operation with the DLL's first allocation on this thread failing, then its
// second, and so on, until a run in which none fails. Before each run prepare sets up
// what the operation works on; after it check judges the run's results, given the kind
// of the allocation that failed (kZelSeamsNone in the last run), and undo gives back what
// the run obtained. Then the DLL's blocks are as before, and after each failed run the
// probe passes on another thread. Returns the number of failed runs.
class AllocationWalk {
public:
    explicit AllocationWalk(const SeamsControls& seams) : m_seams(seams) {}

    std::function<void()> prepare = [] {};
    std::function<void()> operation;
    std::function<void(int kind)> check;
    std::function<void()> undo = [] {};
    std::function<bool()> probe;

    int Run()
    {
        EXPECT_TRUE(ProbeFromAnotherThread(probe)) << "the probe fails before any failure";
        {
            // GoogleTest's first trace makes a lock of its own, with a handle.
            SCOPED_TRACE("before the walk");
        }
        unsigned long handles = OpenHandleCount();
        int failures = 0;
        for (long failAt = 1;; ++failAt) {
            long live = m_seams.LiveBlocks();
            long liveTask = m_seams.LiveTaskBlocks();
            prepare();
            m_seams.ArmAllocations(failAt);
            operation();
            m_seams.DisarmAllocations();
            int kind = m_seams.FailedAllocationKind();
            {
                SCOPED_TRACE("allocation " + std::to_string(failAt) + " failed, of kind " + std::to_string(kind));
                check(kind);
            }
            undo();
            EXPECT_EQ(m_seams.LiveBlocks() - live, 0) << "blocks left after failing allocation " << failAt;
            EXPECT_EQ(m_seams.LiveTaskBlocks() - liveTask, 0) << "task blocks left after allocation " << failAt;
            if (kind == kZelSeamsNone)
                break;
            ++failures;
            EXPECT_TRUE(ProbeFromAnotherThread(probe)) << "after failing allocation " << failAt;
            if (::testing::Test::HasFailure())
                break;
        }
        EXPECT_EQ(OpenHandleCount(), handles);
        return failures;
    }

private:
    const SeamsControls& m_seams;
};

TEST(AllocationFailureOfTheManager, TheFirstGetLogManagerWritesNullAndReturnsOutOfMemory)
{
    LoadedLibrary dll(kSeamsDll);
    SeamsControls seams(dll);
    ASSERT_TRUE(seams.IsReady());
    PFN_GetLogManager getLogManager = dll.Proc<PFN_GetLogManager>("GetLogManager");
    // The manager made at load goes with its first reference; the next call makes one.
    IZelLogManager* first = nullptr;
    ASSERT_EQ(getLogManager(&first), 0);
    ASSERT_EQ(first->Release(), 0);

    IZelLogManager* manager = nullptr;
    ZelStatus status = -1;
    ThrowOnceInside(seams, [&] { getLogManager(&manager); });
    AllocationWalk walk(seams);
    walk.operation = [&] {
        manager = reinterpret_cast<IZelLogManager*>(&status);
        status = getLogManager(&manager);
    };
    walk.check = [&](int kind) {
        if (kind == kZelSeamsNone) {
            EXPECT_EQ(status, 0);
            EXPECT_NE(manager, nullptr);
        } else {
            EXPECT_EQ(status, ZELLOG_E_OUTOFMEMORY);
            EXPECT_EQ(manager, nullptr);
        }
    };
    walk.undo = [&] {
        if (manager)
            manager->Release();
        manager = nullptr;
    };
    walk.probe = [getLogManager] {
        IZelLogManager* other = nullptr;
        if (getLogManager(&other) != 0 || !other)
            return false;
        bool fresh = other->IsOutputEnabled(LOGOUTPUT_FILE) && !other->IsLevelEnabled(LOGLEVEL_ERROR);
        return other->Release() == 0 && fresh;
    };
    EXPECT_GT(walk.Run(), 0);
}

// One zellog_seams.dll per test, configured on a folder of the test's own.
class AllocationFailure : public ::testing::Test {
protected:
    explicit AllocationFailure(std::map<std::string, std::string> settings = {})
        : host(folder.Path(), settings, kSeamsDll), seams(host.Library())
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(host.IsReady());
        ASSERT_TRUE(seams.IsReady());
        // The folder's copy is the first allocation of a Configure.
        FakeSettings settings{{"LogPath", folder.Path() + "a folder never configured"}};
        ThrowOnceInside(seams, [&] { EXPECT_EQ(host->Configure(&settings), ZELLOG_E_OUTOFMEMORY); });
    }

    // Another thread gets a log of its own, writes one record and gives the log back;
    // its file then holds that record alone.
    std::function<bool()> LogProbe(bool toFile = true)
    {
        return [this, toFile] {
            IZelLog* other = host->GetLog("probe.log", 0);
            if (!other)
                return false;
            ZelStatus status = other->Log(LOGLEVEL_DEBUG, "probe");
            host->ReleaseLog(other);
            return status == 0 && (!toFile || ReadFileBytes(folder / "probe.log") == "DEBUG: probe\r\n");
        };
    }

    // Another thread writes one record to the log; the log's file then ends with it.
    std::function<bool()> RecordProbe(IZelLog* log, const std::string& file)
    {
        return [this, log, file] {
            return log->Log(LOGLEVEL_DEBUG, "probe") == 0 && EndsWith(ReadFileBytes(folder / file), "DEBUG: probe\r\n");
        };
    }

    TempFolder folder;
    HostSession host;
    SeamsControls seams;
};

// Configured with the error level alone; the walk's settings would add debug and move
// the folder.
class ConfigureWalk : public AllocationFailure {
protected:
    ConfigureWalk() : AllocationFailure({{"LevelAll", "No"}, {"LevelError", "Yes"}}) {}
};

TEST_F(ConfigureWalk, ChangesNothingAndHoldsNoSource)
{
    const std::string moved = folder / "a folder with a long name";
    FakeSettings settings{{"LogPath", moved}, {"LevelDebug", "Yes"}};
    ZelStatus status = -1;
    AllocationWalk walk(seams);
    walk.operation = [&] { status = host->Configure(&settings); };
    walk.check = [&](int kind) {
        EXPECT_EQ(status, kind == kZelSeamsNone ? 0 : ZELLOG_E_OUTOFMEMORY);
        EXPECT_EQ(host->IsLevelEnabled(LOGLEVEL_DEBUG), kind == kZelSeamsNone);
        EXPECT_EQ(host->ReleaseConfig(), 0);
        EXPECT_EQ(settings.releases, 0) << "a call that returned holds no source";
    };
    walk.probe = [this] {
        IZelLog* other = host->GetLog("probe.log", 0);
        if (!other)
            return false;
        ZelStatus logged = other->Log(LOGLEVEL_ERROR, "probe");
        host->ReleaseLog(other);
        return logged == 0 && ReadFileBytes(folder / "probe.log") == "ERROR: probe\r\n";
    };
    EXPECT_GT(walk.Run(), 0);

    IZelLog* log = host->GetLog("after.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "moved"), 0);
    host->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(moved + "\\after.log"), "DEBUG: moved\r\n");
}

struct GetLogCase {
    const char* label;
    unsigned long flags;
    std::map<std::string, std::string> outputs;
};

class GetLogWalk : public AllocationFailure, public ::testing::WithParamInterface<GetLogCase> {
protected:
    GetLogWalk() : AllocationFailure(GetParam().outputs) {}
    bool ToFile() const { return GetParam().outputs.count("LogFile") == 0; }
};

TEST_P(GetLogWalk, NullAndNothingRegistered)
{
    const char* name = "a log whose name is long.log";
    IZelLog* log = nullptr;
    AllocationWalk walk(seams);
    walk.operation = [&] { log = host->GetLog(name, GetParam().flags); };
    walk.check = [&](int kind) {
        if (kind == kZelSeamsThrowing) {
            EXPECT_EQ(log, nullptr);
        } else if (log) {
            // A quiet failure the stream does without: its pipe unused by a synchronous
            // stream, a backup conversion skipped.
            EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "works"), 0);
        } else {
            EXPECT_NE(kind, kZelSeamsNone);
        }
    };
    walk.undo = [&] {
        if (log)
            host->ReleaseLog(log);
        log = nullptr;
    };
    walk.probe = LogProbe(ToFile());
    EXPECT_GT(walk.Run(), 0);

    log = host->GetLog(name, GetParam().flags);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(host->GetLog(name, 0), log);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "works"), 0);
    host->ReleaseLog(log);
    if (ToFile()) {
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

// A record allocates only for what no fixed buffer holds: here, the terminated copy of a
// long piece for the debugger.
TEST_F(AllocationFailure, EveryKindOfRecordWithALongMessage)
{
    IZelLog* log = host->GetLog("records.log", 0);
    ASSERT_NE(log, nullptr);
    const std::string text(1500, 'x');
    ZelStatus status = -1;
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
        AllocationWalk walk(seams);
        walk.operation = kind.second;
        walk.check = [&](int failed) { EXPECT_EQ(status, failed == kZelSeamsNone ? 0 : ZELLOG_E_OUTOFMEMORY); };
        walk.probe = RecordProbe(log, "records.log");
        EXPECT_GT(walk.Run(), 0);
    }

    // A failed record leaves the pieces it wrote; the next one still arrives whole.
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "after"), 0);
    host->ReleaseLog(log);
    EXPECT_TRUE(EndsWith(ReadFileBytes(folder / "records.log"), "DEBUG: after\r\n"));
}

// However deep the indentation, its tabs come from a fixed buffer: no memory is asked for.
TEST_F(AllocationFailure, AnyIndentationAllocatesNothing)
{
    host.End();
    HostSession fileOnly(folder.Path(), {{"LogWin32Debug", "No"}}, kSeamsDll);
    SeamsControls controls(fileOnly.Library());
    IZelLog* log = fileOnly->GetLog("deep.log", 0);
    ASSERT_NE(log, nullptr);
    const long kFixedTabs = 4096;
    std::string expected;
    for (long depth : {kFixedTabs - 1, kFixedTabs, kFixedTabs + 1, LONG_MAX}) {
        log->Indent(0);
        log->Indent(depth);
        controls.ArmAllocations(0);
        EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "deep"), 0) << depth;
        EXPECT_EQ(controls.DisarmAllocations(), 0) << depth;
        EXPECT_EQ(log->Indent(0), depth);
        expected += std::string(static_cast<size_t>(depth < kFixedTabs ? depth : kFixedTabs), '\t') + "DEBUG: deep\r\n";
    }
    fileOnly->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(folder / "deep.log"), expected);
}

TEST_F(AllocationFailure, BeginBinary)
{
    IZelLog* log = host->GetLog("captures.log", 0);
    ASSERT_NE(log, nullptr);
    ZelCaptureHandle capture = 0;
    ZelStatus status = -1;
    AllocationWalk walk(seams);
    walk.operation = [&] {
        capture = 0;
        status = log->BeginBinary("a capture whose name is long", LOGDUMP_RAW, &capture);
    };
    walk.check = [&](int kind) {
        EXPECT_EQ(status, kind == kZelSeamsNone ? 0 : ZELLOG_E_OUTOFMEMORY);
        EXPECT_EQ(capture != 0, kind == kZelSeamsNone);
    };
    walk.undo = [&] {
        if (status == 0)
            log->EndBinary(capture);
    };
    walk.probe = RecordProbe(log, "captures.log");
    EXPECT_GT(walk.Run(), 0);

    ASSERT_EQ(log->BeginBinary("works", LOGDUMP_RAW, &capture), 0);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, capture, "abc", 3, false), 0);
    EXPECT_EQ(log->EndBinary(capture), 0);
    host->ReleaseLog(log);
    EXPECT_TRUE(EndsWith(ReadFileBytes(folder / "captures.log"),
                         "DEBUG: probe\r\n\r\n<<<<<<<<<< Start binary output\r\nworks\r\nabc\r\n"
                         "           End binary output >>>>>>>>>>\r\n"));
}

// Each run on a fresh capture, whose first bytes make it take the room it keeps them in.
TEST_F(AllocationFailure, LogBinaryIntoACapture)
{
    IZelLog* log = host->GetLog("captures.log", 0);
    ASSERT_NE(log, nullptr);
    ZelCaptureHandle capture = 0;
    const std::string bytes(1500, 'b');
    ZelStatus status = -1;
    AllocationWalk walk(seams);
    walk.prepare = [&] { ASSERT_EQ(log->BeginBinary("bytes", LOGDUMP_RAW, &capture), 0); };
    walk.operation = [&] { status = log->LogBinary(LOGLEVEL_BINARY, capture, bytes.data(), 1500, true); };
    walk.check = [&](int kind) { EXPECT_EQ(status, kind == kZelSeamsNone ? 0 : ZELLOG_E_OUTOFMEMORY); };
    walk.undo = [&] { EXPECT_EQ(log->EndBinary(capture), 0); };
    walk.probe = RecordProbe(log, "captures.log");
    EXPECT_GT(walk.Run(), 0);
    host->ReleaseLog(log);
    EXPECT_TRUE(EndsWith(ReadFileBytes(folder / "captures.log"),
                         "bytes\r\n" + bytes + "\r\n           End binary output >>>>>>>>>>\r\n"));
}

// A capture with every kind of dump, the file included. The capture is ended from the
// moment EndBinary finds it, so a failure part way leaves nothing open. A dump file that
// cannot be had for want of memory is reported in the log like one that cannot be opened.
TEST_F(AllocationFailure, EndBinaryWithADumpFile)
{
    IZelLog* log = host->GetLog("captures.log", 0);
    ASSERT_NE(log, nullptr);
    const std::string bytes(100, 'e');
    const char* name = "a dump file with a long name.bin";
    ZelCaptureHandle capture = 0;
    ZelStatus status = -1;
    AllocationWalk walk(seams);
    walk.prepare = [&] {
        ASSERT_EQ(log->BeginBinary(name, LOGDUMP_RAW | LOGDUMP_HEX | LOGDUMP_FILE, &capture), 0);
        ASSERT_EQ(log->LogBinary(LOGLEVEL_BINARY, capture, bytes.data(), 100, false), 0);
    };
    walk.operation = [&] { status = log->EndBinary(capture); };
    walk.check = [&](int kind) {
        if (kind == kZelSeamsNone || kind == kZelSeamsTaskMemory) {
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_TRUE(status == 0 || status == ZELLOG_E_OUTOFMEMORY) << status;
        }
        EXPECT_EQ(log->EndBinary(capture), ZELLOG_E_INVALIDARG) << "the capture is ended";
    };
    walk.probe = RecordProbe(log, "captures.log");
    EXPECT_GT(walk.Run(), 0);
    host->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(folder / name), bytes);
}

TEST_F(AllocationFailure, CreateStreamAndOpen)
{
    const std::string path = folder / "a stream whose name is long.txt";
    IZelLogStream* stream = nullptr;
    ZelStatus opened = -1;
    AllocationWalk walk(seams);
    walk.operation = [&] {
        stream = host->CreateStream(LOGOUTPUT_FILE);
        opened = stream ? stream->Open(path.c_str(), 0) : ZELLOG_E_FAIL;
    };
    walk.check = [&](int kind) {
        if (kind == kZelSeamsNone) {
            EXPECT_NE(stream, nullptr);
            EXPECT_EQ(opened, 0);
        } else if (kind == kZelSeamsThrowing) {
            EXPECT_TRUE(!stream || opened == ZELLOG_E_OUTOFMEMORY) << opened;
        } else if (opened == 0) {
            // A quiet failure the stream does without: the pipe a synchronous stream
            // does not use, a backup conversion skipped.
            EXPECT_EQ(stream->Write("x", 1), 0);
        }
    };
    walk.undo = [&] {
        if (stream)
            stream->Release();
        stream = nullptr;
    };
    walk.probe = [this] {
        IZelLogStream* other = host->CreateStream(LOGOUTPUT_FILE);
        if (!other)
            return false;
        bool ok = other->Open((folder / "probe.txt").c_str(), 0) == 0 && other->Write("probe", 5) == 0;
        other->Release();
        return ok && ReadFileBytes(folder / "probe.txt") == "probe";
    };
    EXPECT_GT(walk.Run(), 0);
}

// A host's own stream: the debugger stream copies a long piece to end it in a zero byte.
TEST_F(AllocationFailure, AStreamWritingALongPiece)
{
    IZelLogStream* stream = host->CreateStream(LOGOUTPUT_WIN32DEBUG);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Open("ignored", 0), 0);
    const std::string piece(1500, 'p');
    ZelStatus status = -1;
    AllocationWalk walk(seams);
    walk.operation = [&] { status = stream->Write(piece.data(), 1500); };
    walk.check = [&](int kind) { EXPECT_EQ(status, kind == kZelSeamsNone ? 0 : ZELLOG_E_OUTOFMEMORY); };
    walk.probe = [stream] { return stream->Write("probe", 5) == 0 && stream->GetOutputMask() == LOGOUTPUT_WIN32DEBUG; };
    EXPECT_GT(walk.Run(), 0);
    stream->Release();
}

// The writer thread copies through a fixed buffer when it cannot have one of the
// pending size; nothing is lost that way.
TEST_F(AllocationFailure, TheWriterThreadDrainsWithoutAnAllocation)
{
    host.End();
    HostSession fileOnly(folder.Path(), {{"LogWin32Debug", "No"}}, kSeamsDll);
    SeamsControls controls(fileOnly.Library());
    IZelLog* log = fileOnly->GetLog("async.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);
    std::string expected;
    controls.FailNothrowOnOtherThreads(1);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(log->Log(LOGLEVEL_DEBUG, "record %03d %s", i, std::string(i % 40, 'r').c_str()), 0);
        expected += "DEBUG: record " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + " " +
                    std::string(i % 40, 'r') + "\r\n";
    }
    fileOnly->ReleaseLog(log);
    controls.FailNothrowOnOtherThreads(0);
    EXPECT_EQ(ReadFileBytes(folder / "async.log"), expected);
}

} // namespace
