// Two logs on one file name: two processes, asynchronous or not, with and without
// LOGOPEN_APPEND, and two streams of one process. A second opening that moves the first's
// file into the backups must cost the first no record: every record whose call returned 0
// is in the log or its backups once, whole, and each log's records keep their order. The
// hosts (files/FilesHost.cpp, through zellog.dll) are driven step by step, so that the
// drains meet in the same order every run.
#include "support/FileRecord.h"
#include "support/HostProcess.h"
#include "support/HostRun.h"
#include "support/LogSeries.h"
#include "support/RecordLedger.h"
#include "support/TakenFile.h"
#include "support/TestSupport.h"
#include "zellog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An asynchronous log drains within about 10 ms; this is for a loaded machine.
const DWORD kDrainMs = 10000;
const int kPadding = 40;

bool IsInTheFiles(const TempFolder& folder, const std::string& record)
{
    LogSeries series(folder.Path(), "shared");
    for (const LogSeries::File& file : series.OldestFirst()) {
        if (file.bytes.find(record) != std::string::npos)
            return true;
    }
    return false;
}

struct SharedCase {
    const char* title;
    unsigned long first;
    unsigned long second;
};

void PrintTo(const SharedCase& c, std::ostream* out)
{
    *out << c.title;
}

// One process with its log on the shared name.
struct Side {
    Side(const std::string& arguments, unsigned long flags) : host("files_host.exe", arguments), flags(flags) {}
    HostProcess host;
    unsigned long flags;
};

class SharedName : public ::testing::TestWithParam<SharedCase> {
protected:
    void Open(Side& side)
    {
        ASSERT_EQ(side.host.Ask("open 0 shared.log " + std::to_string(side.flags)), "ok");
        synchronousOpen = synchronousOpen || (side.flags & LOGOPEN_ASYNC) == 0;
    }

    // The record is written and, while no synchronous log keeps the file, an asynchronous
    // log's drain has put it into a file and closed it again before the next step.
    void Write(Side& side, const char* tag, int n)
    {
        ASSERT_EQ(side.host.Ask(std::string("log 0 ") + tag + " " + std::to_string(n) + " " +
                                std::to_string(kPadding)),
                  "0");
        ledger.Expect(tag, "0");
        if ((side.flags & LOGOPEN_ASYNC) && !synchronousOpen) {
            ASSERT_TRUE(WaitUntil([&] { return IsInTheFiles(folder, FileRecordText(tag, n, kPadding)); }, kDrainMs))
                << tag << n << " drained";
            TakenFile closed;
            ASSERT_TRUE(closed.Take(folder / "shared.log", OPEN_EXISTING, kDrainMs)) << "the drain closed the file";
        }
    }

    TempFolder folder;
    RecordLedger ledger;
    bool synchronousOpen = false;
};

// The order that lost records: A writes and drains; B opens and moves A's file to bk0; A's
// next drain makes a new log file; B's first drain must not empty it. Then both write at
// once for a while.
TEST_P(SharedName, EveryRecordThatReturnedZeroIsKeptOnce)
{
    std::string arguments = "zellog.dll " + FolderArgument(folder);
    Side a(arguments, GetParam().first);
    Side b(arguments, GetParam().second);
    ASSERT_TRUE(a.host.IsStarted() && b.host.IsStarted());
    Open(a);
    Write(a, "a", 0);
    Open(b);
    Write(a, "a", 1);
    Write(b, "b", 0);
    Write(a, "a", 2);
    Write(b, "b", 1);

    // A short while, so that an asynchronous log's records still fit its channel while a
    // synchronous one keeps the file.
    ASSERT_EQ(a.host.Ask("write 0 A 1 2 20 60"), "ok");
    ASSERT_EQ(b.host.Ask("write 0 B 1 2 20 60"), "ok");
    Sleep(300);
    ledger.ExpectThreads("A", a.host.Ask("stop"));
    ledger.ExpectThreads("B", b.host.Ask("stop"));
    // A synchronous log lets go of the file first: the other's records wait for it.
    bool firstIsSynchronous = (a.flags & LOGOPEN_ASYNC) == 0;
    EXPECT_EQ((firstIsSynchronous ? a : b).host.Quit(), 0);
    EXPECT_EQ((firstIsSynchronous ? b : a).host.Quit(), 0);
    EXPECT_EQ(ledger.Failed(), 0u);
    EXPECT_TRUE(ledger.Verify(LogSeries(folder.Path(), "shared")));
}

const unsigned long kAsync = LOGOPEN_ASYNC;
const unsigned long kAppend = LOGOPEN_APPEND;

INSTANTIATE_TEST_SUITE_P(
    Openings, SharedName,
    ::testing::Values(SharedCase{"BothAsynchronous", kAsync, kAsync},
                      SharedCase{"BothAsynchronousTheFirstAppending", kAsync | kAppend, kAsync},
                      SharedCase{"BothAsynchronousTheSecondAppending", kAsync, kAsync | kAppend},
                      SharedCase{"AsynchronousThenSynchronous", kAsync, 0},
                      SharedCase{"SynchronousThenAsynchronous", 0, kAsync},
                      SharedCase{"AsynchronousThenSynchronousAppending", kAsync, kAppend}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.title); });

// Two streams from CreateStream in one process, on one path, each drained by its Flush:
// a1 went to the file before b's opening moved it, a2 after, then b1.
TEST(SharedNameInOneProcess, TwoStreamsKeepEachOthersRecords)
{
    TempFolder folder;
    HostProcess host("files_host.exe", "zellog.dll " + FolderArgument(folder));
    ASSERT_TRUE(host.IsStarted());
    ASSERT_EQ(host.Ask("stream 0 two.log 4"), "0");
    ASSERT_EQ(host.Ask("log 0 a 1 8"), "0");
    ASSERT_EQ(host.Ask("flush 0"), "0");
    ASSERT_EQ(host.Ask("stream 1 two.log 4"), "0");
    ASSERT_EQ(host.Ask("log 0 a 2 8"), "0");
    ASSERT_EQ(host.Ask("flush 0"), "0");
    ASSERT_EQ(host.Ask("log 1 b 1 8"), "0");
    ASSERT_EQ(host.Ask("flush 1"), "0");
    ASSERT_EQ(host.Quit(), 0);
    EXPECT_EQ(ReadFileBytes(folder / "two.bk0"), FileRecordText("a", 1, 8));
    EXPECT_EQ(ReadFileBytes(folder / "two.log"), FileRecordText("a", 2, 8) + FileRecordText("b", 1, 8));
    EXPECT_FALSE(FileExists(folder / "two.bk1"));
}

} // namespace
