// An asynchronous log whose file cannot be opened for a long while: a name that is a
// folder, or a file another program holds without sharing. No call waits past its bound:
// once the drains have failed for the writer's few seconds, a record that finds no room is
// refused whole (E_FAIL, nothing of it put in). What was accepted is written once the file
// can be opened, each record whole, in order.
#include "common/ScopedHandle.h"
#include "support/HostSession.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const DWORD kDeadlineMs = 30000;
// The writer's bound, and what a refusal may take beyond it.
const DWORD kStallMs = 3000;
const DWORD kSlackMs = 2000;
const std::map<std::string, std::string> kFileOnly = {{"LogWin32Debug", "No"}};

// The padding of record i: from `base` characters on.
std::string Padding(int i, size_t base)
{
    return std::string(base + static_cast<size_t>(i % 40), 's');
}

std::string Record(int i, size_t base)
{
    return "DEBUG: stuck record " + std::to_string(i) + " " + Padding(i, base) + "\r\n";
}

struct Outcome {
    std::vector<int> accepted;
    int refused = 0;
    DWORD longestCallMs = 0;
};

// Writes records until `refusals` were refused (or `most` were written), timing each call.
Outcome WriteUntilRefused(IZelLog* log, int most, int refusals, size_t base)
{
    Outcome outcome;
    for (int i = 0; i < most && outcome.refused < refusals; ++i) {
        DWORD start = GetTickCount();
        ZelStatus status = log->Log(LOGLEVEL_DEBUG, "stuck record %d %s", i, Padding(i, base).c_str());
        DWORD took = GetTickCount() - start;
        if (took > outcome.longestCallMs)
            outcome.longestCallMs = took;
        if (status == 0)
            outcome.accepted.push_back(i);
        else if (status == ZELLOG_E_FAIL)
            ++outcome.refused;
        else
            ADD_FAILURE() << "record " << i << ": status " << status;
    }
    return outcome;
}

std::string Accepted(const Outcome& outcome, size_t base)
{
    std::string all;
    for (int i : outcome.accepted)
        all += Record(i, base);
    return all;
}

struct StuckCase {
    const char* title;
    bool heldFile; // else a folder in the file's place
    size_t padding;  // of every record, at least
    size_t accepted; // at least this many go in before the refusals
};

class StuckFile : public ::testing::TestWithParam<StuckCase> {
protected:
    TempFolder folder;
};

TEST_P(StuckFile, RefusesWhatFindsNoRoomAndWritesWhatItAcceptedLater)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    const std::string path = folder / "stuck.log";
    CFileHandle hold;
    if (GetParam().heldFile)
        hold.Reset(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL));
    else
        ASSERT_TRUE(CreateDirectoryW(Widen(path).c_str(), NULL));
    IZelLog* log = host->GetLog("stuck.log", LOGOPEN_ASYNC | LOGOPEN_APPEND);
    ASSERT_NE(log, nullptr);

    Outcome outcome;
    ThreadGroup writer;
    writer.Add([&] { outcome = WriteUntilRefused(log, 5000, 3, GetParam().padding); });
    writer.Start();
    writer.Join(kDeadlineMs);
    EXPECT_EQ(outcome.refused, 3) << "a full channel for a file that stays shut ends in refusals";
    EXPECT_LE(outcome.longestCallMs, kStallMs + kSlackMs) << "no call waits past the bound";
    EXPECT_GE(outcome.accepted.size(), GetParam().accepted) << "what fits the channel is accepted";

    // The file becomes usable: the accepted records arrive, whole and in order.
    if (GetParam().heldFile)
        hold.Reset();
    else
        ASSERT_TRUE(RemoveDirectoryW(Widen(path).c_str()));
    // Once the writer has caught up, records are taken again.
    std::string accepted = Accepted(outcome, GetParam().padding);
    WaitUntil([&] { return ReadFileBytes(path).size() >= accepted.size(); }, kDeadlineMs);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "stuck record %d %s", 9999, "after"), 0);
    ThreadGroup release;
    release.Add([&] { host->ReleaseLog(log); });
    release.Start();
    release.Join(kDeadlineMs);
    EXPECT_EQ(ReadFileBytes(path), accepted + "DEBUG: stuck record 9999 after\r\n");
}

INSTANTIATE_TEST_SUITE_P(Causes, StuckFile,
                         ::testing::Values(StuckCase{"AFolderInTheFilesPlace", false, 60, 101},
                                           StuckCase{"AFileHeldWithoutSharing", true, 60, 101},
                                           // Larger than the channel: the first waits beside it.
                                           StuckCase{"AFileHeldWithoutSharingLargeRecords", true, 30000, 1}),
                         [](const ::testing::TestParamInfo<StuckCase>& info) {
                             return std::string(info.param.title);
                         });

} // namespace
