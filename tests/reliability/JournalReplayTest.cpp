// The replay of a journal that a dead host left, cut short twice by deaths of its own and
// then let finish, through zellog_seams.dll and zellog.dll from a host built apart
// (journal/JournalHost.cpp): the records end up once each, in order, in the file the
// journal's anchor names, or at the end of the log when there was no anchor yet. A
// replay keeps what another process wrote on the same log since; records that the
// orderly end could not write stay in the journal for the next opening.
#include "common/Seams.h"
#include "support/FileRecord.h"
#include "support/HostProcess.h"
#include "support/HostRun.h"
#include "support/JournalFile.h"
#include "support/LogSeries.h"
#include "support/RecordLedger.h"
#include "support/TakenFile.h"
#include "support/TestSupport.h"
#include "zellog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const DWORD kHeldMs = 20000;
const DWORD kFileMs = 10000;
const long kTerminated = 42;
// Two batches of about 14 KiB: the second, left in the channel, wraps round its end.
const int kBatch = 120;
const int kLeast = 0, kMost = 200;

std::string Point(Seams::Point point)
{
    return std::to_string(static_cast<int>(point));
}

std::string Arguments(const char* dll, const TempFolder& folder)
{
    return std::string(dll) + " " + FolderArgument(folder);
}

std::string Logs(int from, int to)
{
    return "logs 0 r " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(kLeast) + " " +
           std::to_string(kMost);
}

std::string Records(int from, int to)
{
    return FileRecordTexts("r", from, to, kLeast, kMost);
}

std::string OldRecords()
{
    return FileRecordTexts("old", 0, 10, 5, 30);
}

struct ReplayCase {
    const char* title;
    // The dead host's writer had its file open: the journal has an anchor.
    bool anchored;
    // After the death the log became a.bk0, as a rotation by another process makes it.
    bool movedToBackup;
    // How the logs are opened after the death, and with the key or without.
    unsigned long flags;
    bool key;
};

void PrintTo(const ReplayCase& c, std::ostream* out)
{
    *out << c.title;
}

class ReplayCutShort : public ::testing::TestWithParam<ReplayCase> {};

// Records 0..kBatch-1 drained into the file, the next kBatch left in the channel with the
// writer held, then the process terminated.
void DieAnchored(const TempFolder& folder)
{
    HostProcess host("journal_host.exe", Arguments("zellog_seams.dll", folder));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 a.log 6", "ok"));
    ASSERT_TRUE(Answered(host, Logs(0, kBatch), std::string(kBatch, '0')));
    ASSERT_TRUE(WaitForFileSize(folder / "a.log", Records(0, kBatch).size(), kFileMs));
    ASSERT_TRUE(Answered(host, "hold " + Point(Seams::kWriterWokenByPoll), "ok"));
    ASSERT_TRUE(Answered(host, "held " + Point(Seams::kWriterWokenByPoll) + " 20000", "1"));
    ASSERT_TRUE(Answered(host, Logs(kBatch, 2 * kBatch), std::string(kBatch, '0')));
    ASSERT_EQ(host.End("terminate"), kTerminated);
}

// A log with records of its own, opened to append with the writer held before its first
// drain: the records wait in the channel, and the journal names no file yet.
void DieUnanchored(const TempFolder& folder)
{
    WriteFileBytes(folder / "a.log", OldRecords());
    HostProcess host("journal_host.exe", Arguments("zellog_seams.dll", folder));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "hold " + Point(Seams::kWriterWokenByPoll), "ok"));
    ASSERT_TRUE(Answered(host, "open 0 a.log 6", "ok"));
    ASSERT_TRUE(Answered(host, "held " + Point(Seams::kWriterWokenByPoll) + " 20000", "1"));
    ASSERT_TRUE(Answered(host, Logs(0, kBatch), std::string(kBatch, '0')));
    ASSERT_EQ(host.End("terminate"), kTerminated);
}

// An opening of the log in a host that dies while the replay is held at its seam.
void OpenAndDieInTheReplay(const TempFolder& folder, const ReplayCase& c)
{
    HostProcess host("journal_host.exe", Arguments("zellog_seams.dll", folder));
    if (c.key) {
        ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    }
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "hold " + Point(Seams::kReplayPartWritten), "ok"));
    ASSERT_TRUE(Answered(host, "openlater 0 a.log " + std::to_string(c.flags), "ok"));
    ASSERT_TRUE(Answered(host, "held " + Point(Seams::kReplayPartWritten) + " 20000", "1"));
    ASSERT_EQ(host.End("terminate"), kTerminated);
}

void OpenAndFinish(const TempFolder& folder, const ReplayCase& c)
{
    HostProcess host("journal_host.exe", Arguments("zellog.dll", folder));
    if (c.key) {
        ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    }
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 a.log " + std::to_string(c.flags), "ok"));
    ASSERT_TRUE(Answered(host, "logs 0 next 0 1 0 4", "0"));
    ASSERT_TRUE(Answered(host, "releaselog 0", "0"));
    EXPECT_EQ(host.Quit(), 0);
}

TEST_P(ReplayCutShort, LeavesEveryRecordOnceAfterTheNextOpening)
{
    const ReplayCase& c = GetParam();
    TempFolder folder;
    if (c.anchored)
        DieAnchored(folder);
    else
        DieUnanchored(folder);
    if (HasFatalFailure())
        return;
    JournalFile journal(ReadFileBytes(folder / "a.log.zjournal"));
    ASSERT_EQ(journal.LayoutProblem(), "");
    JournalFile::Anchor anchor = {};
    ASSERT_EQ(journal.NewestAnchor(&anchor), c.anchored);
    int firstPending = c.anchored ? kBatch : 0;
    ASSERT_EQ(journal.Write() - journal.Read(), Records(firstPending, firstPending + kBatch).size());
    if (c.movedToBackup) {
        ASSERT_TRUE(MoveFileW(Widen(folder / "a.log").c_str(), Widen(folder / "a.bk0").c_str()));
    }

    for (int death = 0; death < 2; ++death) {
        OpenAndDieInTheReplay(folder, c);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(FileExists(folder / "a.log.zjournal")) << "gone after a replay cut short";
    }
    OpenAndFinish(folder, c);

    std::string all = c.anchored ? Records(0, 2 * kBatch) : OldRecords() + Records(0, kBatch);
    std::string next = FileRecordTexts("next", 0, 1, 0, 4);
    bool rotated = c.movedToBackup || !(c.flags & LOGOPEN_APPEND);
    std::vector<std::pair<std::string, std::string>> expected;
    if (rotated)
        expected = {{"a.bk0", all}, {"a.log", next}};
    else
        expected = {{"a.log", all + next}};
    std::vector<std::string> names;
    for (const auto& file : expected) {
        names.push_back(file.first);
        std::string bytes = ReadFileBytes(folder / file.first);
        EXPECT_TRUE(bytes == file.second) << file.first << ": " << bytes.size() << " bytes, not "
                                          << file.second.size();
    }
    EXPECT_EQ(ListFolder(folder.Path()), names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayCutShort,
    ::testing::Values(ReplayCase{"AnchoredThenAppended", true, false, LOGOPEN_APPEND | LOGOPEN_ASYNC, true},
                      ReplayCase{"AnchoredThenRotated", true, false, 0, false},
                      ReplayCase{"UnanchoredThenAppended", false, false, LOGOPEN_APPEND, false},
                      ReplayCase{"UnanchoredThenRotated", false, false, LOGOPEN_ASYNC, true},
                      ReplayCase{"AnchoredInTheLogThatBecameABackup", true, true, LOGOPEN_APPEND | LOGOPEN_ASYNC,
                                 false}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.title); });

// Two processes on one log name, as the library allows. While the first, journaled, has
// records pending with its writer held, the second opens the log: the live journal is
// left alone, and the second's records go in after the first's. The first dies; the
// next opening replays its journal, whose anchor names a place the second has written
// since, and must keep the second's records as well as its own.
TEST(JournalOfASharedLog, IsLeftAloneWhileLiveAndItsReplayOverwritesNoOneElsesRecords)
{
    TempFolder folder;
    HostProcess first("journal_host.exe", Arguments("zellog_seams.dll", folder));
    ASSERT_TRUE(Answered(first, "set LogCrashJournal Yes", "ok"));
    ASSERT_TRUE(Answered(first, "configure", "0"));
    ASSERT_TRUE(Answered(first, "open 0 a.log 6", "ok"));
    ASSERT_TRUE(Answered(first, Logs(0, 50), std::string(50, '0')));
    ASSERT_TRUE(WaitForFileSize(folder / "a.log", Records(0, 50).size(), kFileMs));
    ASSERT_TRUE(Answered(first, "hold " + Point(Seams::kWriterWokenByPoll), "ok"));
    ASSERT_TRUE(Answered(first, "held " + Point(Seams::kWriterWokenByPoll) + " 20000", "1"));
    ASSERT_TRUE(Answered(first, Logs(50, 100), std::string(50, '0')));

    HostProcess second("journal_host.exe", Arguments("zellog.dll", folder));
    ASSERT_TRUE(Answered(second, "configure", "0"));
    ASSERT_TRUE(Answered(second, "open 0 a.log 6", "ok"));
    ASSERT_TRUE(Answered(second, "logs 0 second 0 10 0 60", std::string(10, '0')));
    std::string seconds = FileRecordTexts("second", 0, 10, 0, 60);
    ASSERT_TRUE(WaitForFileSize(folder / "a.log", Records(0, 50).size() + seconds.size(), kFileMs));
    EXPECT_EQ(ListFolder(folder.Path()), (std::vector<std::string>{"a.log", "a.log.zjournal"}));
    ASSERT_EQ(first.End("terminate"), kTerminated);
    EXPECT_EQ(second.Quit(), 0);

    HostProcess next("journal_host.exe", Arguments("zellog.dll", folder));
    ASSERT_TRUE(Answered(next, "configure", "0"));
    ASSERT_TRUE(Answered(next, "open 0 a.log 2", "ok"));
    ASSERT_TRUE(Answered(next, "logs 0 next 0 1 0 4", "0"));
    EXPECT_EQ(next.Quit(), 0);
    RecordLedger ledger;
    ledger.Expect("r", std::string(100, '0'));
    ledger.Expect("second", std::string(10, '0'));
    ledger.Expect("next", "0");
    EXPECT_TRUE(ledger.Verify(LogSeries(folder.Path(), "a")));
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"a.log"});
}

// The log's file held by another program at the log's release: its writer gives up, the
// records stay in the journal, and the process's next opening of the log writes them.
TEST(JournalAtRelease, KeepsWhatCouldNotBeWrittenForTheNextOpening)
{
    TempFolder folder;
    HostProcess host("journal_host.exe", Arguments("zellog.dll", folder));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 a.log 4", "ok"));
    ASSERT_TRUE(Answered(host, Logs(0, 50), std::string(50, '0')));
    ASSERT_TRUE(WaitForFileSize(folder / "a.log", Records(0, 50).size(), kFileMs));
    TakenFile held;
    ASSERT_TRUE(held.Take(folder / "a.log", OPEN_EXISTING, kFileMs));
    ASSERT_TRUE(Answered(host, Logs(50, 100), std::string(50, '0')));
    host.Ask("releaselog 0");
    JournalFile journal(ReadFileBytes(folder / "a.log.zjournal"));
    EXPECT_EQ(journal.LayoutProblem(), "");
    EXPECT_EQ(journal.Write() - journal.Read(), Records(50, 100).size());
    held.Let();

    ASSERT_TRUE(Answered(host, "open 0 a.log 2", "ok"));
    ASSERT_TRUE(Answered(host, "logs 0 next 0 1 0 4", "0"));
    EXPECT_EQ(host.Quit(), 0);
    EXPECT_TRUE(ReadFileBytes(folder / "a.log") == Records(0, 100) + FileRecordTexts("next", 0, 1, 0, 4))
        << ReadFileBytes(folder / "a.log").size() << " bytes";
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"a.log"});
}

} // namespace
