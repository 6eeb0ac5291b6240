// Journals made by the test from the layout, each beside a log of known content, opened
// through zellog.dll from a host built apart (journal/JournalHost.cpp), plainly and with
// LOGOPEN_APPEND. A sound one's records go in once, where its anchor says; one that does
// not hold together (cut short, of another version, a wrong checksum, positions that do
// not add up, another file's identity) gives none of its bytes to any file, is set aside
// as <log>.zjournal.bad, and the opening goes on.
#include "support/FileRecord.h"
#include "support/HostProcess.h"
#include "support/HostRun.h"
#include "support/JournalFile.h"
#include "support/LogSeries.h"
#include "support/TestSupport.h"
#include "zellog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Where the sound journal's records start: 1,500 bytes before the ring's end, five times
// round, so that they wrap.
const uint64_t kRead = 5 * JournalFile::kCapacity - 1500;

typedef std::map<std::string, std::string> Files;

// One case's log, its backup, its journal and what the files must hold once it is opened.
struct Scene {
    std::string log = FileRecordTexts("old", 0, 8, 5, 40);
    std::string backup; // a.bk0's bytes; none when empty
    std::string pending = FileRecordTexts("journal", 0, 40, 20, 120);
    // Bytes of pending already at the log's end: a replay cut short.
    size_t alreadyThere = 0;
    std::string olderSetAside;
    JournalFile journal;
    JournalFile::Anchor logIdentity = {};
    JournalFile::Anchor backupIdentity = {};
    JournalFile::Anchor otherIdentity = {};
};

enum Outcome { kIntoTheLog, kIntoTheBackup, kNothingToWrite, kSetAside };

struct JournalCase {
    const char* title;
    Outcome outcome;
    // Changes the files before they are written (may be null), then the journal, which
    // starts sound: the pending records from kRead on, anchored at the log's end.
    void (*files)(Scene&);
    void (*journal)(Scene&);
};

JournalFile::Anchor AnchorAt(const JournalFile::Anchor& identity, uint64_t sequence, uint64_t position,
                             uint64_t offset)
{
    JournalFile::Anchor anchor = identity;
    anchor.sequence = sequence;
    anchor.position = position;
    anchor.offset = offset;
    return anchor;
}

void Sound(Scene&) {}

void Unanchored(Scene& s)
{
    s.journal.ClearAnchor(0);
}

void AnchoredBehindTheReadPosition(Scene& s)
{
    s.journal.SetAnchor(0, AnchorAt(s.logIdentity, 1, kRead - 300, s.log.size() - 300));
}

void HalfReplayed(Scene& s)
{
    s.alreadyThere = 700;
    s.log += s.pending.substr(0, s.alreadyThere);
}

// The newer slot cut off half-way through its writing: the older one holds.
void NewerSlotDamaged(Scene& s)
{
    s.journal.SetAnchor(1, AnchorAt(s.logIdentity, 2, kRead, 0));
    s.journal.Put32(JournalFile::kAnchorsAt + JournalFile::kAnchorBytes + 40, 0x12345678, false);
}

void HigherSequenceInTheFirstSlot(Scene& s)
{
    s.journal.SetAnchor(0, AnchorAt(s.logIdentity, 7, kRead, s.log.size()));
    s.journal.SetAnchor(1, AnchorAt(s.logIdentity, 6, kRead, 0));
}

void WithABackup(Scene& s)
{
    s.backup = s.log;
    s.log = FileRecordTexts("newer", 0, 3, 5, 10);
}

void AnchoredInTheBackup(Scene& s)
{
    s.journal.SetAnchor(0, AnchorAt(s.backupIdentity, 1, kRead, s.backup.size()));
}

void Emptied(Scene& s)
{
    s.journal.SetRead(kRead + s.pending.size());
    s.journal.SetAnchor(0, AnchorAt(s.logIdentity, 1, kRead + s.pending.size(), s.log.size()));
}

template <size_t kSize>
void CutAt(Scene& s)
{
    s.journal.Truncate(kSize);
}

void WrongMagic(Scene& s)
{
    s.journal.Put32(0, 0x4A4C4558, true); // "XELJ"
}

void VersionTwo(Scene& s)
{
    s.journal.Put32(JournalFile::kVersionAt, 2, true);
}

void VersionZero(Scene& s)
{
    s.journal.Put32(JournalFile::kVersionAt, 0, true);
}

void OtherHeaderSize(Scene& s)
{
    s.journal.Put32(JournalFile::kHeaderSizeAt, 512, true);
}

void OtherCapacity(Scene& s)
{
    s.journal.Put32(JournalFile::kCapacityAt, 2 * JournalFile::kCapacity, true);
}

void WrongHeaderChecksum(Scene& s)
{
    s.journal.Put32(JournalFile::kChecksumAt, 0x0BADF00D, false);
}

void BothSlotsDamaged(Scene& s)
{
    s.journal.SetAnchor(1, AnchorAt(s.logIdentity, 2, kRead, s.log.size()));
    for (size_t slot = 0; slot < 2; ++slot)
        s.journal.Put32(JournalFile::kAnchorsAt + slot * JournalFile::kAnchorBytes + 40, 0x12345678, false);
}

void ReadAfterWrite(Scene& s)
{
    s.journal.SetRead(kRead + s.pending.size() + 1);
}

void MoreThanTheChannel(Scene& s)
{
    s.journal.SetWrite(kRead + JournalFile::kCapacity + 1);
}

void AnchorAfterTheReadPosition(Scene& s)
{
    s.journal.SetAnchor(0, AnchorAt(s.logIdentity, 1, kRead + 1, s.log.size()));
}

void AnotherFilesIdentity(Scene& s)
{
    s.journal.SetAnchor(0, AnchorAt(s.otherIdentity, 1, kRead, s.log.size()));
}

void NoFilesIdentity(Scene& s)
{
    JournalFile::Anchor nowhere = s.logIdentity;
    nowhere.indexLow ^= 0x5A5A5A5A;
    nowhere.indexHigh ^= 0x00A50000;
    s.journal.SetAnchor(0, AnchorAt(nowhere, 1, kRead, s.log.size()));
}

void AnOlderSetAside(Scene& s)
{
    s.olderSetAside = "an older journal that was set aside";
}

const JournalCase kCases[] = {
    {"Sound", kIntoTheLog, nullptr, Sound},
    {"Unanchored", kIntoTheLog, nullptr, Unanchored},
    {"AnchoredBehindTheReadPosition", kIntoTheLog, nullptr, AnchoredBehindTheReadPosition},
    {"HalfReplayedBefore", kIntoTheLog, HalfReplayed, Sound},
    {"NewerSlotDamaged", kIntoTheLog, nullptr, NewerSlotDamaged},
    {"HigherSequenceInTheFirstSlot", kIntoTheLog, nullptr, HigherSequenceInTheFirstSlot},
    {"AnchoredInTheBackup", kIntoTheBackup, WithABackup, AnchoredInTheBackup},
    {"AlreadyEmptied", kNothingToWrite, nullptr, Emptied},
    {"Empty", kSetAside, nullptr, CutAt<0>},
    {"CutInTheMagic", kSetAside, nullptr, CutAt<4>},
    {"CutBeforeTheVersion", kSetAside, nullptr, CutAt<8>},
    {"CutBeforeTheHeaderSize", kSetAside, nullptr, CutAt<12>},
    {"CutBeforeTheCapacity", kSetAside, nullptr, CutAt<16>},
    {"CutBeforeTheChecksum", kSetAside, nullptr, CutAt<20>},
    {"CutAfterTheChecksum", kSetAside, nullptr, CutAt<24>},
    {"CutInTheAnchors", kSetAside, nullptr, CutAt<56>},
    {"CutBeforeTheReadPosition", kSetAside, nullptr, CutAt<128>},
    {"CutInTheReadPosition", kSetAside, nullptr, CutAt<132>},
    {"CutBeforeTheWritePosition", kSetAside, nullptr, CutAt<192>},
    {"CutBeforeTheRing", kSetAside, nullptr, CutAt<256>},
    {"OneByteShort", kSetAside, nullptr, CutAt<JournalFile::kFileSize - 1>},
    {"WrongMagic", kSetAside, nullptr, WrongMagic},
    {"VersionTwo", kSetAside, nullptr, VersionTwo},
    {"VersionZero", kSetAside, nullptr, VersionZero},
    {"OtherHeaderSize", kSetAside, nullptr, OtherHeaderSize},
    {"OtherCapacity", kSetAside, nullptr, OtherCapacity},
    {"WrongHeaderChecksum", kSetAside, nullptr, WrongHeaderChecksum},
    {"BothAnchorSlotsDamaged", kSetAside, nullptr, BothSlotsDamaged},
    {"ReadPositionAfterTheWritePosition", kSetAside, nullptr, ReadAfterWrite},
    {"MoreThanTheChannelHolds", kSetAside, nullptr, MoreThanTheChannel},
    {"AnchorAfterTheReadPosition", kSetAside, nullptr, AnchorAfterTheReadPosition},
    {"AnotherFilesIdentity", kSetAside, nullptr, AnotherFilesIdentity},
    {"NoFilesIdentity", kSetAside, nullptr, NoFilesIdentity},
    {"ReplacingAnOlderSetAside", kSetAside, AnOlderSetAside, VersionTwo},
};

std::string Stem(size_t index)
{
    return "c" + std::to_string(index);
}

// Writes case index's files into the folder; returns its scene.
Scene Lay(const TempFolder& folder, size_t index)
{
    const JournalCase& c = kCases[index];
    Scene s;
    if (c.files)
        c.files(s);
    std::string stem = folder / Stem(index);
    WriteFileBytes(stem + ".log", s.log);
    if (!s.backup.empty())
        WriteFileBytes(stem + ".bk0", s.backup);
    if (!s.olderSetAside.empty())
        WriteFileBytes(stem + ".log.zjournal.bad", s.olderSetAside);
    FileIdentity(stem + ".log", &s.logIdentity);
    FileIdentity(stem + ".bk0", &s.backupIdentity);
    FileIdentity(folder / "other.log", &s.otherIdentity);
    s.journal.Hold(kRead, s.pending);
    s.journal.SetAnchor(0, AnchorAt(s.logIdentity, 1, kRead, s.log.size() - s.alreadyThere));
    c.journal(s);
    WriteFileBytes(stem + ".log.zjournal", s.journal.Bytes());
    return s;
}

// The case's files once the journal is dealt with and the host has opened the log,
// written one record ("next") and given it back.
Files Expected(const Scene& s, Outcome outcome, bool append)
{
    std::string log = s.log, backup = s.backup;
    if (outcome == kIntoTheLog)
        log = log.substr(0, log.size() - s.alreadyThere) + s.pending;
    else if (outcome == kIntoTheBackup)
        backup += s.pending;
    std::string next = FileRecordTexts("next", 0, 1, 0, 4);
    Files files;
    if (append) {
        files["log"] = log + next;
        if (!backup.empty())
            files["bk0"] = backup;
    } else {
        files["log"] = next;
        files["bk0"] = log;
        if (!backup.empty())
            files["bk1"] = backup;
    }
    return files;
}

Files Found(const TempFolder& folder, size_t index)
{
    Files files;
    LogSeries series(folder.Path(), Stem(index));
    for (const LogSeries::File& file : series.OldestFirst())
        files[file.name.substr(file.name.find('.') + 1)] = file.bytes;
    return files;
}

struct Opening {
    const char* title;
    unsigned long flags;
    bool key;
};

void PrintTo(const Opening& opening, std::ostream* out)
{
    *out << opening.title;
}

class JournalsOpened : public ::testing::TestWithParam<Opening> {};

TEST_P(JournalsOpened, GiveOnlyASoundJournalsRecordsToTheFiles)
{
    TempFolder folder;
    WriteFileBytes(folder / "other.log", FileRecordTexts("other", 0, 4, 5, 40));
    std::vector<Scene> scenes;
    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
        scenes.push_back(Lay(folder, i));

    HostProcess host("journal_host.exe", "zellog.dll " + FolderArgument(folder));
    if (GetParam().key) {
        ASSERT_TRUE(Answered(host, "set LogCrashJournal Yes", "ok"));
    }
    ASSERT_TRUE(Answered(host, "configure", "0"));
    for (size_t i = 0; i < scenes.size(); ++i) {
        SCOPED_TRACE(kCases[i].title);
        EXPECT_TRUE(Answered(host, "open 0 " + Stem(i) + ".log " + std::to_string(GetParam().flags), "ok"));
        EXPECT_TRUE(Answered(host, "logs 0 next 0 1 0 4", "0"));
        EXPECT_TRUE(Answered(host, "releaselog 0", "0"));
    }
    EXPECT_EQ(host.Quit(), 0);

    bool append = (GetParam().flags & LOGOPEN_APPEND) != 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        const JournalCase& c = kCases[i];
        SCOPED_TRACE(c.title);
        std::string stem = folder / Stem(i);
        EXPECT_EQ(Found(folder, i), Expected(scenes[i], c.outcome, append));
        EXPECT_FALSE(FileExists(stem + ".log.zjournal"));
        if (c.outcome == kSetAside)
            EXPECT_TRUE(ReadFileBytes(stem + ".log.zjournal.bad") == scenes[i].journal.Bytes())
                << "not set aside as it was";
        else
            EXPECT_FALSE(FileExists(stem + ".log.zjournal.bad"));
    }
}

INSTANTIATE_TEST_SUITE_P(Openings, JournalsOpened,
                         ::testing::Values(Opening{"Plain", 0, false},
                                           Opening{"AppendAsynchronous", LOGOPEN_APPEND | LOGOPEN_ASYNC, true}),
                         [](const ::testing::TestParamInfo<Opening>& info) { return std::string(info.param.title); });

} // namespace
