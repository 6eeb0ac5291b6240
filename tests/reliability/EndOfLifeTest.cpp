// Host code that uses the library at the end of its life, through zellog.dll from hosts
// built apart (end/EndHost.cpp): a plug-in that gives it back in its own detach, and a
// DLL that writes a record, gives a log back or flushes a stream from its detach while
// the process ends, detached before the library or after it. Each run must end within its
// deadline and with the host's own exit code; every record whose call returned 0 must be
// in its file once, in order, whole, and a record whose call failed not at all.
#include "end/EndRecords.h"
#include "exit/ExitRecord.h"
#include "support/HostRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>

namespace {

// Each run takes well under a second; a hang is what several of these catch.
const DWORD kChildDeadlineMs = 10000;
const long kHostEnd = 42;
const long kFailed = static_cast<long>(0x80004005UL);

// Runs end_host.exe on the library the mode needs; returns how the run ended.
std::string RunHost(const TempFolder& folder, const std::string& arguments, long* code)
{
    std::string dll = arguments.compare(0, 6, "plugin") == 0 ? "zellog.dll " : "zellog_seams.dll ";
    *code = RunProgram("end_host.exe", dll + FolderArgument(folder) + " " + arguments, kChildDeadlineMs);
    return DescribeEnd(*code, kChildDeadlineMs);
}

std::string Framed(const char* body)
{
    return std::string("DEBUG: ") + body + "\r\n";
}

std::string Numbered(int from, int to)
{
    std::string records;
    for (int n = from; n < to; ++n)
        records += ExitRecordText(0, n);
    return records;
}

std::string Sized(const char* tag, int n, unsigned long bytes)
{
    char body[4096];
    SizedRecordBody(tag, n, bytes, body, sizeof(body));
    return Framed(body);
}

// What end_late.dll's calls returned, from late.txt; a call that never returned has no line.
struct LateStatus {
    bool recordReturned = false;
    long record = 0;
    bool actionReturned = false;
    long action = 0;
};

LateStatus ReadLateStatus(const TempFolder& folder)
{
    LateStatus status;
    std::string text = ReadFileBytes(folder / "late.txt");
    unsigned long value = 0;
    size_t at = text.find("record ");
    if (at != std::string::npos && sscanf(text.c_str() + at, "record %lx", &value) == 1) {
        status.recordReturned = true;
        status.record = static_cast<long>(value);
    }
    at = text.find("action ");
    if (at != std::string::npos && sscanf(text.c_str() + at, "action %lx", &value) == 1) {
        status.actionReturned = true;
        status.action = static_cast<long>(value);
    }
    return status;
}

// The records as expected; where they part, the line of each there and the counts, rather
// than two whole files.
::testing::AssertionResult SameRecords(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    size_t line = at == 0 ? std::string::npos : actual.rfind('\n', at - 1);
    line = line == std::string::npos ? 0 : line + 1;
    auto lineAt = [line](const std::string& text) {
        return line >= text.size() ? std::string("(end)") : text.substr(line, text.find('\r', line) - line);
    };
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    return ::testing::AssertionFailure() << lines(actual) << " lines for " << lines(expected) << " ("
                                         << actual.size() << " bytes for " << expected.size()
                                         << "); from byte " << at << " \"" << lineAt(actual) << "\" where \""
                                         << lineAt(expected) << "\" belongs";
}

// Where end_late.dll is among the detaches: loaded before the library (first), or after.
struct Order {
    const char* argument;
    const char* title;
};

void PrintTo(const Order& order, std::ostream* out)
{
    *out << order.title;
}

const Order kDetachedAfter = {"first", "DetachedAfterTheLibrary"};
const Order kDetachedBefore = {"last", "DetachedBeforeTheLibrary"};

// A plug-in frees the library in its DLL_PROCESS_DETACH, under the loader lock that the
// host's FreeLibrary holds: the release returns at once with every record in the file
// (the host's copy of it as FreeLibrary returned).
struct PluginCase {
    const char* title;
    const char* arguments;
};

void PrintTo(const PluginCase& c, std::ostream* out)
{
    *out << c.title;
}

class PluginDetach : public ::testing::TestWithParam<PluginCase> {};

TEST_P(PluginDetach, GivesTheLibraryBackPromptlyWithEveryRecordInTheFile)
{
    TempFolder folder;
    long code = 0;
    std::string end = RunHost(folder, std::string("plugin ") + GetParam().arguments, &code);
    EXPECT_EQ(code, kHostEnd) << end;
    EXPECT_TRUE(SameRecords(ReadFileBytes(folder / "plugin.freed.log"), Numbered(0, 200)));
}

INSTANTIATE_TEST_SUITE_P(
    Releases, PluginDetach,
    ::testing::Values(PluginCase{"AsynchronousLogLastRelease", "async release keep"},
                      PluginCase{"AsynchronousLogReleaseLog", "async releaselog keep"},
                      // The plug-in imports zellog.dll, which goes with it right after.
                      PluginCase{"AsynchronousLogUnloadedWithThePlugin", "async release unload"},
                      PluginCase{"SynchronousLog", "sync release keep"},
                      // Opened under the loader lock, where its writer thread cannot begin
                      // until the plug-in's attach is over, and freed at once.
                      PluginCase{"AsynchronousLogOpenedInTheAttach", "async release keep attach"},
                      PluginCase{"AsynchronousLogOpenedInTheAttachUnloaded", "async release unload attach"}),
    [](const ::testing::TestParamInfo<PluginCase>& info) { return std::string(info.param.title); });

// The writer was stopped by the process's end with 20,000 of the channel's 20,480 bytes
// pending; a DLL then writes a record from its detach. One that does not fit must not wait
// for room that nobody makes; one that fits must reach the file if it was accepted. The
// 20,000 bytes reach it either way.
const unsigned long kRoomLeft = 480;

struct FullCase {
    Order order;
    unsigned long bytes;
};

void PrintTo(const FullCase& c, std::ostream* out)
{
    *out << c.bytes << " bytes, " << c.order.title;
}

class FullChannelAtExit : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullChannelAtExit, ARecordFromADetachEndsAndIsWrittenWholeOrRefused)
{
    TempFolder folder;
    long code = 0;
    std::string arguments =
        std::string("fullchannel ") + GetParam().order.argument + " " + std::to_string(GetParam().bytes);
    std::string end = RunHost(folder, arguments, &code);
    EXPECT_EQ(code, kHostEnd) << end;
    LateStatus late = ReadLateStatus(folder);
    EXPECT_TRUE(late.recordReturned) << "the record's call never returned; " << end;
    std::string expected;
    for (int n = 0; n < 200; ++n)
        expected += Sized("full", n, 100);
    if (late.recordReturned && late.record == 0)
        expected += Sized("late", 0, GetParam().bytes);
    EXPECT_TRUE(SameRecords(ReadFileBytes(folder / "full.log"), expected));
}

INSTANTIATE_TEST_SUITE_P(Records, FullChannelAtExit,
                         ::testing::Values(FullCase{kDetachedAfter, 1000}, FullCase{kDetachedBefore, 1000},
                                           FullCase{kDetachedAfter, 19}, FullCase{kDetachedBefore, 19}),
                         [](const ::testing::TestParamInfo<FullCase>& info) {
                             return (info.param.bytes > kRoomLeft ? std::string("DoesNotFit") : std::string("Fits")) +
                                    info.param.order.title;
                         });

// A synchronous log's writing thread was ended inside a rotation, holding the log; a DLL
// then writes into that log from its detach. The call fails at once, the process keeps its
// own exit code, and the detaches after it still run: the library's exit drain writes the
// 51 records another log still held.
class DeadOwnerAtExit : public ::testing::TestWithParam<Order> {};

TEST_P(DeadOwnerAtExit, TheCallFailsAndTheEndGoesOn)
{
    TempFolder folder;
    long code = 0;
    std::string end = RunHost(folder, std::string("deadowner ") + GetParam().argument, &code);
    EXPECT_EQ(code, kHostEnd) << end;
    LateStatus late = ReadLateStatus(folder);
    EXPECT_TRUE(late.recordReturned) << "the record's call never returned; " << end;
    if (late.recordReturned) {
        EXPECT_EQ(late.record, kFailed);
    }
    EXPECT_TRUE(SameRecords(ReadFileBytes(folder / "other.log"), Numbered(0, 51)));
    // The held log keeps the records its thread had back, in order, and nothing else.
    std::string kept = ReadFileBytes(folder / "held.bk0") + ReadFileBytes(folder / "held.log");
    int returned = 0;
    while (Numbered(0, returned + 1).size() <= kept.size())
        ++returned;
    EXPECT_GE(returned, 1);
    EXPECT_TRUE(SameRecords(kept, Numbered(0, returned)));
}

INSTANTIATE_TEST_SUITE_P(Orders, DeadOwnerAtExit, ::testing::Values(kDetachedAfter, kDetachedBefore),
                         [](const ::testing::TestParamInfo<Order>& info) {
                             return std::string(info.param.title);
                         });

// 100 records are in the file and 100 more wait in the channel, the writer stopped outside
// any drain, when the process ends; a DLL then writes a record and gives the log back, or
// flushes or releases its stream, from its detach. Nothing is written twice, and the
// record is in the file after the others if its call returned 0.
struct ReleaseCase {
    Order order;
    const char* action;
    const char* title;
};

void PrintTo(const ReleaseCase& c, std::ostream* out)
{
    *out << c.title << ", " << c.order.title;
}

class ReleaseAtExit : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseAtExit, WritesEveryRecordOnce)
{
    TempFolder folder;
    long code = 0;
    std::string end =
        RunHost(folder, std::string("releaseatexit ") + GetParam().order.argument + " " + GetParam().action, &code);
    EXPECT_EQ(code, kHostEnd) << end;
    LateStatus late = ReadLateStatus(folder);
    EXPECT_TRUE(late.recordReturned && late.actionReturned) << "a call never returned; " << end;
    std::string expected = Numbered(0, 200);
    if (late.recordReturned && late.record == 0)
        expected += Sized("late", 0, 40);
    EXPECT_TRUE(SameRecords(ReadFileBytes(folder / "late.log"), expected));
}

const ReleaseCase kReleases[] = {
    {kDetachedAfter, "release", "LastRelease"},
    {kDetachedBefore, "release", "LastRelease"},
    {kDetachedAfter, "releaselog", "ReleaseLog"},
    {kDetachedBefore, "releaselog", "ReleaseLog"},
    {kDetachedAfter, "flush", "StreamFlush"},
    {kDetachedBefore, "flush", "StreamFlush"},
    {kDetachedAfter, "streamrelease", "StreamRelease"},
    {kDetachedBefore, "streamrelease", "StreamRelease"},
};

INSTANTIATE_TEST_SUITE_P(Calls, ReleaseAtExit, ::testing::ValuesIn(kReleases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             return std::string(info.param.title) + info.param.order.title;
                         });

} // namespace
