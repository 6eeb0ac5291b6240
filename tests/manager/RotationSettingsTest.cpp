// The rotation keys through zellog.dll, judged by what a log then does: each value comes in
// a second Configure after one that set a small size (or none, or daily rotation), and a
// log opened afterwards shows which setting is in force. A value that does not count
// changes nothing; one that counts replaces the earlier size; daily rotation, once set,
// stays set.
#include "seams/SeamsControl.h"
#include "support/FakeSettings.h"
#include "support/HostSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Every record is "DEBUG: " and a 91-character message with its CR LF: 100 bytes.
const unsigned long kRecordBytes = 100;
const std::string kMessage(91, 'm');
// More than 20 KiB, beyond every size below but the largest.
const int kRecords = 205;

const unsigned long kBaseKiB = 2;
const char* const kAbsent = nullptr;

// A second Configure with the key at this value, or without the key (its read fails).
ZelStatus ConfigureAgain(HostSession& host, const TempFolder& folder, const char* key, const char* value)
{
    FakeSettings settings{{"LogPath", folder.Path()}};
    if (value)
        settings.values[key] = value;
    return host->Configure(&settings);
}

struct SizeCase {
    const char* name;
    const char* value;
    // The size in force afterwards; 0 when it is beyond what the test writes.
    unsigned long kib;
};

std::string Shown(const char* value)
{
    return value ? "\"" + std::string(value) + "\"" : "unread";
}

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << "LogMaxSizeKB " << Shown(c.value);
}

class MaxSizeValues : public ::testing::TestWithParam<SizeCase> {};

// After "LogMaxSizeKB" = 2 and then the value, a log of 205 records of 100 bytes: its
// newest backup holds as many whole records as the size in force allows.
TEST_P(MaxSizeValues, ReplaceTheSizeOrChangeNothing)
{
    const SizeCase& c = GetParam();
    TempFolder folder;
    HostSession host(folder.Path(), {{"LogWin32Debug", "No"}, {"LogMaxSizeKB", std::to_string(kBaseKiB)}});
    ASSERT_TRUE(host.IsReady());
    ASSERT_EQ(ConfigureAgain(host, folder, "LogMaxSizeKB", c.value), 0);

    IZelLog* log = host->GetLog("case.log", 0);
    ASSERT_NE(log, nullptr);
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(log->Log(LOGLEVEL_DEBUG, "%s", kMessage.c_str()), 0);
    host->ReleaseLog(log);

    const size_t written = kRecords * kRecordBytes;
    if (c.kib == 0) {
        EXPECT_FALSE(FileExists(folder / "case.bk0")) << "the log rotated";
        EXPECT_EQ(ReadFileBytes(folder / "case.log").size(), written);
        return;
    }
    const size_t full = c.kib * 1024 / kRecordBytes * kRecordBytes;
    EXPECT_EQ(ReadFileBytes(folder / "case.bk0").size(), full) << "rotated at another size";
    EXPECT_EQ(ReadFileBytes(folder / "case.log").size(), written % full == 0 ? full : written % full)
        << "the newest file";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaxSizeValues,
    ::testing::Values(SizeCase{"One", "1", 1}, SizeCase{"Twelve", "12", 12}, SizeCase{"LeadingZeros", "0012", 12},
                      SizeCase{"Largest", "4194303", 0}, SizeCase{"OneOverTheLargest", "4194304", kBaseKiB},
                      SizeCase{"FarOver", "99999999999", kBaseKiB},
                      SizeCase{"OverflowsThirtyTwoBits", "4294967308", kBaseKiB}, SizeCase{"Zero", "0", kBaseKiB},
                      SizeCase{"Negative", "-12", kBaseKiB}, SizeCase{"Plus", "+12", kBaseKiB},
                      SizeCase{"TrailingLetters", "12abc", kBaseKiB}, SizeCase{"Empty", "", kBaseKiB},
                      SizeCase{"Spaces", "   ", kBaseKiB}, SizeCase{"LeadingSpace", " 12", kBaseKiB},
                      SizeCase{"TrailingSpace", "12 ", kBaseKiB}, SizeCase{"Hexadecimal", "0x10", kBaseKiB},
                      SizeCase{"Fraction", "1.5", kBaseKiB}, SizeCase{"ReadFails", kAbsent, kBaseKiB}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct DailyCase {
    const char* name;
    const char* first;  // "LogRotateDaily" in the first Configure
    const char* second; // and in the second
    bool rotates;
};

void PrintTo(const DailyCase& c, std::ostream* out)
{
    *out << "LogRotateDaily " << Shown(c.first) << ", then " << Shown(c.second);
}

class RotateDailyValues : public ::testing::TestWithParam<DailyCase> {};

// A record, the library's clock moved on by a day, another record: with daily rotation the
// first record is in the backup and the second alone in the log.
TEST_P(RotateDailyValues, CountAsWholeWordsAndStaySet)
{
    const DailyCase& c = GetParam();
    TempFolder folder;
    std::map<std::string, std::string> first = {{"LogWin32Debug", "No"}};
    if (c.first)
        first["LogRotateDaily"] = c.first;
    // The clock is moved in zellog_seams.dll, the library built again with its seams.
    HostSession host(folder.Path(), first, "zellog_seams.dll");
    ASSERT_TRUE(host.IsReady());
    auto shiftTime = host.Library().Proc<PFN_ZelSeamsShiftTime>("ZelSeamsShiftTime");
    ASSERT_NE(shiftTime, nullptr);
    ASSERT_EQ(ConfigureAgain(host, folder, "LogRotateDaily", c.second), 0);

    IZelLog* log = host->GetLog("case.log", 0);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->Log(LOGLEVEL_DEBUG, "today"), 0);
    shiftTime(864000000000LL); // a day of 100 ns ticks
    ASSERT_EQ(log->Log(LOGLEVEL_DEBUG, "tomorrow"), 0);
    host->ReleaseLog(log);
    shiftTime(0);

    if (c.rotates) {
        EXPECT_EQ(ReadFileBytes(folder / "case.bk0"), "DEBUG: today\r\n");
        EXPECT_EQ(ReadFileBytes(folder / "case.log"), "DEBUG: tomorrow\r\n");
    } else {
        EXPECT_FALSE(FileExists(folder / "case.bk0")) << "the log rotated";
        EXPECT_EQ(ReadFileBytes(folder / "case.log"), "DEBUG: today\r\nDEBUG: tomorrow\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RotateDailyValues,
    ::testing::Values(DailyCase{"Yes", kAbsent, "Yes", true}, DailyCase{"LowerCase", kAbsent, "yes", true},
                      DailyCase{"UpperCase", kAbsent, "YES", true}, DailyCase{"MixedCase", kAbsent, "yEs", true},
                      DailyCase{"TrailingSpace", kAbsent, "Yes ", false},
                      DailyCase{"LeadingSpace", kAbsent, " Yes", false}, DailyCase{"FirstLetter", kAbsent, "Y", false},
                      DailyCase{"No", kAbsent, "No", false}, DailyCase{"Empty", kAbsent, "", false},
                      DailyCase{"One", kAbsent, "1", false}, DailyCase{"NeverSet", kAbsent, kAbsent, false},
                      DailyCase{"NoKeepsItSet", "Yes", "No", true},
                      DailyCase{"ReadFailsKeepsItSet", "Yes", kAbsent, true}),
    [](const ::testing::TestParamInfo<DailyCase>& info) { return std::string(info.param.name); });

// A log opened before a Configure that changes the size keeps the size it was opened with,
// as it keeps its folder; a log opened afterwards takes the new one.
TEST(RotationSettings, ExistingLogsKeepTheSettingsTheyWereOpenedWith)
{
    TempFolder folder;
    HostSession host(folder.Path(), {{"LogWin32Debug", "No"}, {"LogMaxSizeKB", "1"}});
    ASSERT_TRUE(host.IsReady());
    IZelLog* before = host->GetLog("before.log", 0);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(ConfigureAgain(host, folder, "LogMaxSizeKB", "2"), 0);
    IZelLog* after = host->GetLog("after.log", 0);
    ASSERT_NE(after, nullptr);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(before->Log(LOGLEVEL_DEBUG, "%s", kMessage.c_str()), 0);
        ASSERT_EQ(after->Log(LOGLEVEL_DEBUG, "%s", kMessage.c_str()), 0);
    }
    host->ReleaseLog(before);
    host->ReleaseLog(after);
    EXPECT_EQ(ReadFileBytes(folder / "before.bk0").size(), 1000u);
    EXPECT_EQ(ReadFileBytes(folder / "after.bk0").size(), 2000u);
}

} // namespace
