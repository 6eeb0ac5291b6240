// "LogTimestampAll" through zellog.dll, judged by the records of a log opened afterwards:
// every text record then carries the timestamp where the timed ones carry it, while
// binary records and dumps keep their form. The word counts in any letter case, once set
// it stays set, and logs opened before keep what they had.
#include "support/FakeSettings.h"
#include "support/HostSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

namespace {

const char* const kAbsent = nullptr;

// The file with each timestamp ("YYYY-MM-DD hh:mm:ss:mmm ") written as "<time> ".
std::string WithTimesMarked(const std::string& file)
{
    static const std::regex timestamp("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} ");
    return std::regex_replace(file, timestamp, "<time> ");
}

// The log opened after a Configure with the key at the value (or without it), one untimed
// record written.
std::string RecordAfter(HostSession& host, const TempFolder& folder, const char* value)
{
    FakeSettings settings{{"LogPath", folder.Path()}};
    if (value)
        settings.values["LogTimestampAll"] = value;
    if (host->Configure(&settings) != 0)
        return "Configure failed";
    IZelLog* log = host->GetLog("case.log", 0);
    if (!log)
        return "no log";
    ZelStatus status = log->Log(LOGLEVEL_DEBUG, "n=%d", 5);
    host->ReleaseLog(log);
    return status == 0 ? WithTimesMarked(ReadFileBytes(folder / "case.log")) : "Log failed";
}

struct ValueCase {
    const char* name;
    const char* first;  // "LogTimestampAll" in the first Configure
    const char* second; // and in the second, before the log opens
    bool timed;
};

std::string Shown(const char* value)
{
    return value ? "\"" + std::string(value) + "\"" : "unread";
}

void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << "LogTimestampAll " << Shown(c.first) << ", then " << Shown(c.second);
}

class TimestampAllValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TimestampAllValues, CountAsWholeWordsAndStaySet)
{
    const ValueCase& c = GetParam();
    TempFolder folder;
    std::map<std::string, std::string> first = {{"LogWin32Debug", "No"}};
    if (c.first)
        first["LogTimestampAll"] = c.first;
    HostSession host(folder.Path(), first);
    ASSERT_TRUE(host.IsReady());
    EXPECT_EQ(RecordAfter(host, folder, c.second), c.timed ? "DEBUG: <time> n=5\r\n" : "DEBUG: n=5\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimestampAllValues,
    ::testing::Values(ValueCase{"Yes", kAbsent, "Yes", true}, ValueCase{"LowerCase", kAbsent, "yes", true},
                      ValueCase{"UpperCase", kAbsent, "YES", true}, ValueCase{"MixedCase", kAbsent, "yEs", true},
                      ValueCase{"TrailingSpace", kAbsent, "Yes ", false},
                      ValueCase{"LeadingSpace", kAbsent, " Yes", false},
                      ValueCase{"FirstLetter", kAbsent, "Y", false}, ValueCase{"No", kAbsent, "No", false},
                      ValueCase{"Empty", kAbsent, "", false}, ValueCase{"One", kAbsent, "1", false},
                      ValueCase{"NeverSet", kAbsent, kAbsent, false}, ValueCase{"NoKeepsItSet", "Yes", "No", true},
                      ValueCase{"ReadFailsKeepsItSet", "Yes", kAbsent, true}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Every kind of record into one log, synchronous and asynchronous: the text records all
// carry the time after their indentation and prefix, before the source; a binary record
// and a dump's blocks are as without the key.
TEST(TimestampAll, EveryTextRecordCarriesItWhereTimedRecordsDo)
{
    for (unsigned long flags : {0UL, static_cast<unsigned long>(LOGOPEN_ASYNC)}) {
        TempFolder folder;
        HostSession host(folder.Path(), {{"LogWin32Debug", "No"}, {"LogTimestampAll", "Yes"}});
        ASSERT_TRUE(host.IsReady());
        IZelLog* log = host->GetLog("all.log", flags);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->Log(LOGLEVEL_ERROR, "plain %d", 1), 0);
        log->Indent(1);
        EXPECT_EQ(log->LogWithSource(LOGLEVEL_DEBUG, "C:\\src\\a b.cpp", 7, "leaf"), 0);
        log->Indent(-1);
        EXPECT_EQ(log->LogTimed(LOGLEVEL_TIMING, "timed"), 0);
        EXPECT_EQ(log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, "C:\\src\\a b.cpp", -3, "whole"), 0);
        EXPECT_EQ(log->Log(LOGLEVEL_FREETEXT, "free"), 0);
        EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, 0, "AB\0C", 4, true), 0);
        ZelCaptureHandle capture = 0;
        ASSERT_EQ(log->BeginBinary("c.bin", LOGDUMP_RAW, &capture), 0);
        EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, capture, "xy", 2, false), 0);
        EXPECT_EQ(log->EndBinary(capture), 0);
        host->ReleaseLog(log);

        const std::string binary("BINARY: AB\0C\r\n", 14);
        EXPECT_EQ(WithTimesMarked(ReadFileBytes(folder / "all.log")),
                  "ERROR: <time> plain 1\r\n"
                  "\tDEBUG: <time> a b.cpp: 7 leaf\r\n"
                  "TIMING: <time> timed\r\n"
                  "ENTRY_EXIT: <time> C:\\src\\a b.cpp: -3 whole\r\n"
                  "<time> free\r\n" +
                      binary +
                      "\r\n<<<<<<<<<< Start binary output\r\nc.bin\r\nxy\r\n"
                      "           End binary output >>>>>>>>>>\r\n")
            << (flags ? "asynchronous" : "synchronous");
    }
}

// A log opened before the Configure that sets the key keeps writing untimed records, as a
// log keeps its folder; one opened afterwards has the time.
TEST(TimestampAll, ExistingLogsKeepWhatTheyWereOpenedWith)
{
    TempFolder folder;
    HostSession host(folder.Path(), {{"LogWin32Debug", "No"}});
    ASSERT_TRUE(host.IsReady());
    IZelLog* before = host->GetLog("before.log", 0);
    ASSERT_NE(before, nullptr);
    FakeSettings on{{"LogPath", folder.Path()}, {"LogTimestampAll", "Yes"}};
    ASSERT_EQ(host->Configure(&on), 0);
    IZelLog* after = host->GetLog("after.log", 0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(before->Log(LOGLEVEL_DEBUG, "x"), 0);
    EXPECT_EQ(after->Log(LOGLEVEL_DEBUG, "x"), 0);
    host->ReleaseLog(before);
    host->ReleaseLog(after);
    EXPECT_EQ(ReadFileBytes(folder / "before.log"), "DEBUG: x\r\n");
    EXPECT_EQ(WithTimesMarked(ReadFileBytes(folder / "after.log")), "DEBUG: <time> x\r\n");
}

} // namespace
