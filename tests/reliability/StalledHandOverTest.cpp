// Many threads hand records to one asynchronous log while another process holds its file
// without sharing for longer than the writer's stall bound (3 s): the log refuses what
// finds no room, and each record is all or nothing. A record is in the file, whole and
// once, exactly when its call returned 0; one whose call failed is not there even in part,
// however the writes handed over by busy threads were gathered. Through the files host
// (files/FilesHost.cpp).
#include "support/HostProcess.h"
#include "support/HostRun.h"
#include "support/LogSeries.h"
#include "support/RecordLedger.h"
#include "support/TakenFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const DWORD kDeadlineMs = 30000;
// Past the writer's bound of 3 s, so that records are refused.
const DWORD kHoldMs = 4500;
// Threads enough, with records of up to 1 KiB (a busy log's threads hand over what they
// can make on their stack), that the writes they hand over while the log is busy gather
// to more than its channel of 20,480 bytes holds.
const char kWriters[] = "write 0 t 48 0 700 990";

TEST(StalledHandOver, EachRecordIsInTheFileExactlyWhenItsCallReturnedZero)
{
    TempFolder folder;
    HostProcess host("files_host.exe", "zellog.dll " + FolderArgument(folder));
    ASSERT_TRUE(host.IsStarted());
    ASSERT_EQ(host.Ask("open 0 burst.log 4"), "ok");
    ASSERT_EQ(host.Ask(kWriters), "ok");
    Sleep(300);
    TakenFile taken;
    ASSERT_TRUE(taken.Take(folder / "burst.log", OPEN_EXISTING, kDeadlineMs));
    Sleep(kHoldMs);
    taken.Let();
    Sleep(300);
    RecordLedger ledger;
    ledger.ExpectThreads("t", host.Ask("stop", 2 * kDeadlineMs));
    ASSERT_EQ(host.Quit(2 * kDeadlineMs), 0);
    EXPECT_GT(ledger.Failed(), 0u) << "the hold outlasted the writer's bound";
    EXPECT_TRUE(ledger.Verify(LogSeries(folder.Path(), "burst")));
}

} // namespace
