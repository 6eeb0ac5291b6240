// Size rotation under load, through zellog.dll: several threads write into one log that
// rotates many times, synchronous and asynchronous. Across the log and its backups every
// record is there exactly once, each thread's in its order, each file holds whole records
// only and none passes the size.
#include "support/HostSession.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace {

const DWORD kDeadlineMs = 60000;
const int kThreads = 4;
const int kRecordsEach = 1500;
// The setting is in KB, so the test passes 32768 / 1024 = "32", while file sizes are checked in
// bytes.
const unsigned long kMaxBytes = 32 * 1024;

// Reads bkf down to bk0, then the live log, skipping backups that do not exist. The caller's order
// check relies on this: a higher digit must mean an older file.
std::vector<std::string> FilesOldestFirst(const TempFolder& folder)
{
    std::vector<std::string> files;
    for (int g = 15; g >= 0; --g) {
        std::string backup = folder / (std::string("busy.bk") + "0123456789abcdef"[g]);
        if (FileExists(backup))
            files.push_back(ReadFileBytes(backup));
    }
    files.push_back(ReadFileBytes(folder / "busy.log"));
    return files;
}

// The parameter is the flags value handed to GetLog.
class RotationLoad : public ::testing::TestWithParam<unsigned long> {};

TEST_P(RotationLoad, EveryRecordOnceInOrderAndNoFilePastTheSize)
{
    TempFolder folder;
    HostSession host(folder.Path(), {{"LogWin32Debug", "No"}, {"LogMaxSizeKB", std::to_string(kMaxBytes / 1024)}});
    ASSERT_TRUE(host.IsReady());
    IZelLog* log = host->GetLog("busy.log", GetParam());
    ASSERT_NE(log, nullptr);
    ThreadGroup writers;
    for (int t = 0; t < kThreads; ++t)
        writers.Add([log, t] {
            // The precision n % 50 cuts the padding to 0 to 49 characters, so record lengths vary.
            // All four threads together write 250,560 bytes, which needs at least eight files of
            // 32 KiB.
            for (int n = 0; n < kRecordsEach; ++n)
                EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "t%d n%d %.*s", t, n, n % 50, "rotation load padding .........."
                                                                                   "........................"),
                          0);
        });
    writers.Start();
    writers.Join(kDeadlineMs);
    // Given back before any file is read, as an asynchronous log may still hold unwritten records.
    host->ReleaseLog(log);

    std::vector<std::string> files = FilesOldestFirst(folder);
    EXPECT_GT(files.size(), 5u) << "the log rotated many times";
    EXPECT_LE(files.size(), 17u) << "no generation was lost to the sixteen backups";
    // Kept across files, because a thread's sequence continues from one backup into the next. A
    // missing key starts at 0, so each thread's first record must be n0.
    std::map<int, int> next;
    int total = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string& bytes = files[f];
        EXPECT_LE(bytes.size(), kMaxBytes) << "file " << f;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t end = bytes.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "file " << f << " ends in the middle of a record";
            int thread = -1, n = -1;
            // Only the thread and number are parsed; the padding is not compared.
            ASSERT_EQ(sscanf(bytes.c_str() + at, "DEBUG: t%d n%d", &thread, &n), 2) << "file " << f << " at " << at;
            ASSERT_EQ(n, next[thread]) << "thread " << thread << ": a record missing, repeated or out of order";
            ++next[thread];
            ++total;
            at = end + 2;
        }
    }
    // Catches records missing from a thread's tail, which leave no gap for the order check: 4 *
    // 1500 = 6000.
    EXPECT_EQ(total, kThreads * kRecordsEach);
}

INSTANTIATE_TEST_SUITE_P(BothModes, RotationLoad, ::testing::Values(0UL, LOGOPEN_ASYNC),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                             return std::string(info.param ? "Asynchronous" : "Synchronous");
                         });

} // namespace
