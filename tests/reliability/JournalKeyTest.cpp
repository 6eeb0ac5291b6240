// When an asynchronous log keeps a crash journal, and what becomes of the journal at each
// of the library's ends, through zellog.dll from a host built apart
// (journal/JournalHost.cpp). "LogCrashJournal" "Yes" in any letter case turns it on for
// the asynchronous logs opened afterwards, for good; without it no journal is ever made.
// The journal is there while its log is open; an orderly end removes it, the process's
// exit leaves it empty for the next opening to remove; a journal that cannot be made
// leaves the log working without one.
#include "common/Seams.h"
#include "support/FileRecord.h"
#include "support/HostProcess.h"
#include "support/HostRun.h"
#include "support/JournalFile.h"
#include "support/TakenFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const DWORD kFileMs = 10000;

typedef std::vector<std::string> Names;

std::string HostArguments(const TempFolder& folder)
{
    return "zellog.dll " + FolderArgument(folder);
}

// Records r0..r<count-1> into the log in the slot; then waits until its writer has them
// all in the file.
::testing::AssertionResult WriteAndWait(HostProcess& host, const TempFolder& folder, int slot,
                                        const std::string& name, int count)
{
    std::string tag = name.substr(0, name.find('.'));
    ::testing::AssertionResult answered = Answered(
        host, "logs " + std::to_string(slot) + " " + tag + " 0 " + std::to_string(count) + " 0 60",
        std::string(static_cast<size_t>(count), '0'));
    if (!answered)
        return answered;
    if (!WaitForFileSize(folder / name, FileRecordTexts(tag, 0, count, 0, 60).size(), kFileMs))
        return ::testing::AssertionFailure() << name << " does not get its records: "
                                             << ReadFileBytes(folder / name).size() << " bytes";
    return ::testing::AssertionSuccess();
}

// Why opening the file to write, sharing everything, fails; 0 when it does not.
DWORD WritingRefusal(const std::string& path)
{
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return 0;
}

struct KeyValue {
    const char* title;
    const char* value; // null: the key is not there
    bool on;
};

void PrintTo(const KeyValue& value, std::ostream* out)
{
    *out << value.title;
}

class KeyValues : public ::testing::TestWithParam<KeyValue> {};

TEST_P(KeyValues, MakeAJournalOnlyForYesInAnyLetterCase)
{
    TempFolder folder;
    HostProcess host("journal_host.exe", HostArguments(folder));
    if (GetParam().value) {
        ASSERT_TRUE(Answered(host, std::string("set LogCrashJournal ") + GetParam().value, "ok"));
    }
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 a.log 4", "ok"));
    ASSERT_TRUE(WriteAndWait(host, folder, 0, "a.log", 20));
    Names open = {"a.log"};
    if (GetParam().on)
        open.push_back("a.log.zjournal");
    EXPECT_EQ(ListFolder(folder.Path()), open);
    ASSERT_TRUE(Answered(host, "releaselog 0", "0"));
    EXPECT_EQ(ListFolder(folder.Path()), Names{"a.log"});
    EXPECT_EQ(host.Quit(), 0);
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), FileRecordTexts("a", 0, 20, 0, 60));
}

INSTANTIATE_TEST_SUITE_P(
    Values, KeyValues,
    ::testing::Values(KeyValue{"Yes", "Yes", true}, KeyValue{"yes", "yes", true}, KeyValue{"YES", "YES", true},
                      KeyValue{"yEs", "yEs", true}, KeyValue{"No", "No", false},
                      KeyValue{"YesAndASpace", "Yes ", false}, KeyValue{"ASpaceAndYes", " Yes", false},
                      KeyValue{"Y", "Y", false}, KeyValue{"Empty", "", false}, KeyValue{"One", "1", false},
                      KeyValue{"True", "true", false}, KeyValue{"NotThere", nullptr, false}),
    [](const ::testing::TestParamInfo<KeyValue>& info) { return std::string(info.param.title); });

// A log opened before the key, a synchronous one, and one opened after a later
// configuration that says "No": only the asynchronous logs opened after the "Yes" have
// a journal.
TEST(JournalKey, CountsForAsynchronousLogsOpenedAfterItAndStaysSet)
{
    TempFolder folder;
    HostProcess host("journal_host.exe", HostArguments(folder));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 before.log 4", "ok"));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 1 sync.log 0", "ok"));
    ASSERT_TRUE(Answered(host, "open 2 after.log 4", "ok"));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal No", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 3 later.log 4", "ok"));
    const char* names[] = {"before.log", "sync.log", "after.log", "later.log"};
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_TRUE(WriteAndWait(host, folder, slot, names[slot], 10));
    EXPECT_EQ(ListFolder(folder.Path()), (Names{"after.log", "after.log.zjournal", "before.log", "later.log",
                                                "later.log.zjournal", "sync.log"}));
    EXPECT_EQ(host.Quit(), 0);
    EXPECT_EQ(ListFolder(folder.Path()), (Names{"after.log", "before.log", "later.log", "sync.log"}));
}

struct OrderlyEnd {
    const char* title;
    const char* command;
    const char* answer;
};

void PrintTo(const OrderlyEnd& end, std::ostream* out)
{
    *out << end.title;
}

class OrderlyEnds : public ::testing::TestWithParam<OrderlyEnd> {};

TEST_P(OrderlyEnds, RemoveTheJournalOnceEverythingIsWritten)
{
    TempFolder folder;
    HostProcess host("journal_host.exe", HostArguments(folder));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal yes", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 a.log 4", "ok"));
    ASSERT_TRUE(Answered(host, "logs 0 a 0 300 0 100", std::string(300, '0')));
    EXPECT_TRUE(FileExists(folder / "a.log.zjournal"));
    EXPECT_EQ(WritingRefusal(folder / "a.log.zjournal"), static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << "another program may write the journal while its log is open";
    ASSERT_TRUE(Answered(host, GetParam().command, GetParam().answer));
    EXPECT_EQ(ListFolder(folder.Path()), Names{"a.log"});
    EXPECT_TRUE(ReadFileBytes(folder / "a.log") == FileRecordTexts("a", 0, 300, 0, 100))
        << ReadFileBytes(folder / "a.log").size() << " bytes";
    EXPECT_EQ(host.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, OrderlyEnds,
                         ::testing::Values(OrderlyEnd{"ReleaseLog", "releaselog 0", "0"},
                                           OrderlyEnd{"LastRelease", "release", "0"},
                                           OrderlyEnd{"FreeLibrary", "free", "ok"}),
                         [](const ::testing::TestParamInfo<OrderlyEnd>& info) {
                             return std::string(info.param.title);
                         });

// ExitProcess with records pending (zellog_seams.dll holds the writer outside a drain):
// the exit drain writes them and leaves the journal behind with nothing in it. The next
// opening, without the key, removes it and writes nothing of it again.
TEST(JournalAtExit, IsLeftEmptyAndTheNextOpeningRemovesIt)
{
    TempFolder folder;
    std::string records = FileRecordTexts("a", 0, 200, 0, 100);
    {
        std::string poll = std::to_string(static_cast<int>(Seams::kWriterWokenByPoll));
        HostProcess host("journal_host.exe", "zellog_seams.dll " + FolderArgument(folder));
        ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
        ASSERT_TRUE(Answered(host, "configure", "0"));
        ASSERT_TRUE(Answered(host, "open 0 a.log 4", "ok"));
        ASSERT_TRUE(Answered(host, "logs 0 a 0 100 0 100", std::string(100, '0')));
        ASSERT_TRUE(WaitForFileSize(folder / "a.log", FileRecordTexts("a", 0, 100, 0, 100).size(), kFileMs));
        ASSERT_TRUE(Answered(host, "hold " + poll, "ok"));
        ASSERT_TRUE(Answered(host, "held " + poll + " 20000", "1"));
        ASSERT_TRUE(Answered(host, "logs 0 a 100 200 0 100", std::string(100, '0')));
        ASSERT_EQ(host.End("exit"), 43);
    }
    EXPECT_TRUE(ReadFileBytes(folder / "a.log") == records) << ReadFileBytes(folder / "a.log").size() << " bytes";
    ASSERT_TRUE(FileExists(folder / "a.log.zjournal"));
    JournalFile journal(ReadFileBytes(folder / "a.log.zjournal"));
    EXPECT_EQ(journal.LayoutProblem(), "");
    EXPECT_EQ(journal.Read(), journal.Write()) << "the exit drain did not take out what it wrote";

    HostProcess next("journal_host.exe", HostArguments(folder));
    ASSERT_TRUE(Answered(next, "configure", "0"));
    ASSERT_TRUE(Answered(next, "open 0 a.log 0", "ok"));
    ASSERT_TRUE(Answered(next, "logs 0 next 0 1 0 4", "0"));
    EXPECT_EQ(next.Quit(), 0);
    EXPECT_EQ(ListFolder(folder.Path()), (Names{"a.bk0", "a.log"}));
    EXPECT_TRUE(ReadFileBytes(folder / "a.bk0") == records) << ReadFileBytes(folder / "a.bk0").size() << " bytes";
    EXPECT_EQ(ReadFileBytes(folder / "a.log"), FileRecordTexts("next", 0, 1, 0, 4));
}

struct InTheWay {
    const char* title;
    bool folder; // else a file another program holds, shared with nobody
};

void PrintTo(const InTheWay& way, std::ostream* out)
{
    *out << way.title;
}

class JournalNameInTheWay : public ::testing::TestWithParam<InTheWay> {};

TEST_P(JournalNameInTheWay, LeavesTheLogWorkingWithoutAJournal)
{
    TempFolder folder;
    std::string journal = folder / "a.log.zjournal";
    const std::string theirs = "another program's bytes";
    TakenFile held;
    if (GetParam().folder) {
        ASSERT_TRUE(CreateDirectoryW(Widen(journal).c_str(), NULL));
    } else {
        WriteFileBytes(journal, theirs);
        ASSERT_TRUE(held.Take(journal, OPEN_EXISTING, kFileMs));
    }
    HostProcess host("journal_host.exe", HostArguments(folder));
    ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    ASSERT_TRUE(Answered(host, "configure", "0"));
    ASSERT_TRUE(Answered(host, "open 0 a.log 4", "ok"));
    ASSERT_TRUE(Answered(host, "logs 0 a 0 300 0 100", std::string(300, '0')));
    ASSERT_TRUE(Answered(host, "releaselog 0", "0"));
    EXPECT_EQ(host.Quit(), 0);
    held.Let();
    EXPECT_TRUE(ReadFileBytes(folder / "a.log") == FileRecordTexts("a", 0, 300, 0, 100))
        << ReadFileBytes(folder / "a.log").size() << " bytes";
    if (GetParam().folder) {
        EXPECT_TRUE(GetFileAttributesW(Widen(journal).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    } else {
        EXPECT_EQ(ReadFileBytes(journal), theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, JournalNameInTheWay,
                         ::testing::Values(InTheWay{"HeldByAnotherProgram", false},
                                           InTheWay{"TakenByAFolder", true}),
                         [](const ::testing::TestParamInfo<InTheWay>& info) { return std::string(info.param.title); });

} // namespace
