/*
 * Checks what a CZelLogBoundary sends to its stream for text and binary records: which pieces, in
 * which order and with which status. The table tests build a new log for each case on a recording
 * stream, make the case's call through IZelLog, and compare the stream's writes or the journal of
 * its calls with the expected ones. Other tests cover the indentation depth, also from several
 * threads, and how a log lets go of its stream. TextLog opens no log by itself, so a test has to
 * call Open or build a log first.
 */
#include "log/CZelLogBoundary.h"

#include "support/ConfiguredManager.h"
#include "support/TestSupport.h"
#include "support/RecordingLogFixture.h"

#include <gtest/gtest.h>

#include <limits.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

const unsigned long kAll = 0xFFFFFFFFUL;
// Has to differ from ZELLOG_E_FAIL, so that a test can tell the stream's own status from the one
// the log puts in its place.
const ZelStatus kStreamFailure = static_cast<ZelStatus>(0x80001234UL);
// Stands for the timestamp piece in expected pieces; checked by its shape.
const std::string kTimestamp = "<timestamp>";

// Takes the log as an argument because each case runs on a log that does not exist yet when the
// table is built.
typedef std::function<ZelStatus(IZelLog*)> Writer;
typedef std::vector<std::string> Pieces;

// "yyyy-mm-dd hh:mm:ss:mmm ": 24 characters, a colon before the milliseconds.
bool IsTimestamp(const std::string& s)
{
    // A d stands for one digit and any other character for itself. The shape alone is checked, so
    // a month of 99 would pass.
    const std::string shape = "dddd-dd-dd dd:dd:dd:ddd ";
    if (s.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // above 0x7F can have.
        if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i])
            return false;
    }
    return true;
}

void ExpectPieces(const Pieces& actual, const Pieces& expected, const char* name)
{
    // The loop indexes both lists by the expected size, so the sizes have to match first. A failed
    // ASSERT leaves this function alone; the caller goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == kTimestamp)
            EXPECT_TRUE(IsTimestamp(actual[i])) << name << ": piece " << i << " '" << actual[i] << "'";
        else if (expected[i].size() > 200) // too long to print usefully
            EXPECT_TRUE(actual[i] == expected[i]) << name << ": piece " << i << " of " << actual[i].size()
                                                  << " bytes, expected " << expected[i].size();
        else
            EXPECT_EQ(actual[i], expected[i]) << name << ": piece " << i;
    }
}

class TextLog : public RecordingLogFixture {
protected:
    void Open(unsigned long levels)
    {
        // The old log works on a bare pointer to the manager, so it is closed before the
        // assignment destroys that manager.
        CloseLog();
        manager = ConfiguredManager(levels);
        OpenLogOn(manager.get(), &journal);
    }
    void Close() { CloseLog(); }

    // Belongs to the fixture and not to the stream, so it can still be read after the log has
    // released the stream.
    std::vector<std::string> journal;
    ManagerPtr manager;
};

// One call and the writes it must lead to. The levels are those the manager enables, not the level
// of the record.
struct RecordCase {
    const char* name;
    unsigned long levels;
    Writer write;
    Pieces pieces;
};

// A record is indentation, level prefix, timestamp if timed, source if given, message and line
// end. Empty pieces are written too: at depth 0 the first write is an empty string, and free text
// adds an empty prefix.
TEST_F(TextLog, EachRecordIsItsPiecesOneWriteEach)
{
    // One shared bit passes the filter: level 3 is written where the error level alone is on, but
    // two bits have no single name, so the prefix is UNKNOWN. Untimed records cut the source after
    // its last backslash, so a/b\\c/d.cpp becomes c/d.cpp, while timed records keep the whole
    // path. A zero character put in by %c ends the message, and the line end still follows.
    const RecordCase cases[] = {
        {"Log", kAll, [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "n=%d %s", 5, "x"); },
         {"", "DEBUG: ", "n=5 x", "\r\n"}},
        {"free text has an empty prefix", kAll, [](IZelLog* l) { return l->Log(LOGLEVEL_FREETEXT, "free"); },
         {"", "", "free", "\r\n"}},
        {"empty message", kAll, [](IZelLog* l) { return l->Log(LOGLEVEL_ERROR, Unchecked("")); },
         {"", "ERROR: ", "", "\r\n"}},
        {"a %c of 0 ends the message", kAll, [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "a%cb", 0); },
         {"", "DEBUG: ", "a", "\r\n"}},
        {"two level bits, one enabled", LOGLEVEL_ERROR, [](IZelLog* l) { return l->Log(3, "m"); },
         {"", "UNKNOWN: ", "m", "\r\n"}},
        {"unnamed level bit with every level on", kAll, [](IZelLog* l) { return l->Log(0x40, "m"); },
         {"", "UNKNOWN: ", "m", "\r\n"}},
        {"the Windows runtime's printf rules", kAll,
         [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "%e %I64d", 10.0, 1LL << 40); },
         {"", "DEBUG: ", "1.000000e+001 1099511627776", "\r\n"}},

        {"source: only the name after the last backslash", kAll,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "C:\\src\\dir\\file.cpp", 42, "m"); },
         {"", "DEBUG: ", "file.cpp: 42 ", "m", "\r\n"}},
        {"source: a trailing backslash leaves an empty name", kAll,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "C:\\src\\dir\\", 42, "m"); },
         {"", "DEBUG: ", ": 42 ", "m", "\r\n"}},
        {"source: forward slashes do not separate", kAll,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "src/dir/file.cpp", 42, "m"); },
         {"", "DEBUG: ", "src/dir/file.cpp: 42 ", "m", "\r\n"}},
        {"source: mixed separators", kAll,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "a/b\\c/d.cpp", 1, "m"); },
         {"", "DEBUG: ", "c/d.cpp: 1 ", "m", "\r\n"}},
        {"source: a null name is an empty name", kAll,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, nullptr, 7, "m"); },
         {"", "DEBUG: ", ": 7 ", "m", "\r\n"}},
        {"source: negative line", kAll,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_FREETEXT, "f.cpp", -3, Unchecked("")); },
         {"", "", "f.cpp: -3 ", "", "\r\n"}},

        {"timed", kAll, [](IZelLog* l) { return l->LogTimed(LOGLEVEL_TIMING, "t=%u", 9u); },
         {"", "TIMING: ", kTimestamp, "t=9", "\r\n"}},
        {"timed source: backslashes kept", kAll,
         [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_ERROR, "C:\\src\\dir\\file.cpp", 42, "m"); },
         {"", "ERROR: ", kTimestamp, "C:\\src\\dir\\file.cpp: 42 ", "m", "\r\n"}},
        {"timed source: trailing backslash kept", kAll,
         [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_ERROR, "C:\\src\\dir\\", 42, "m"); },
         {"", "ERROR: ", kTimestamp, "C:\\src\\dir\\: 42 ", "m", "\r\n"}},
        {"timed source: forward slashes kept", kAll,
         [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_ERROR, "src/dir/file.cpp", 42, "m"); },
         {"", "ERROR: ", kTimestamp, "src/dir/file.cpp: 42 ", "m", "\r\n"}},
        {"timed source: a null name is an empty name", kAll,
         [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_FREETEXT, nullptr, 7, "m"); },
         {"", "", kTimestamp, ": 7 ", "m", "\r\n"}},
    };
    for (const RecordCase& c : cases) {
        // A new log for each case, so that the stream holds the pieces of this record and nothing
        // else.
        Open(c.levels);
        EXPECT_EQ(c.write(log), 0) << c.name;
        ExpectPieces(stream->writes, c.pieces, c.name);
    }
}

// A wide string that the "C" code page cannot hold makes the runtime give up part way.
TEST_F(TextLog, AFailedConversionKeepsOnlyTheTextBeforeIt)
{
    Open(kAll);
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "ab%lsz", L"x\x4E2Dy"), 0);
    ASSERT_EQ(stream->writes.size(), 4u);
    const std::string& message = stream->writes[2];
    // Whether the x before the failing character comes out is left to the runtime, so both results
    // pass; text from after the failure does not.
    EXPECT_TRUE(message == "ab" || message == "abx") << message.size() << " bytes: " << message.substr(0, 40);
    // The record is still completed and reported as 0; a message cut short is not an error.
    EXPECT_EQ(stream->writes[3], "\r\n");
}

TEST_F(TextLog, LongMessagesAreCutAfter99998Characters)
{
    // 99,998 is the longest message that stays whole. At 99,999 one character is lost, and at
    // 150,000 the last 50,002 are, each time with status 0 and a line end after the cut.
    const struct {
        size_t length;
        size_t written;
    } cases[] = {
        // Around the short buffer that a piece is tried in first: whole either way.
        {510, 510}, {511, 511}, {512, 512},
        {99997, 99997}, {99998, 99998}, {99999, 99998}, {150000, 99998},
    };
    for (const auto& c : cases) {
        Open(kAll);
        std::string text(c.length, 'x');
        // Makes the first character different from the rest, so a piece that lost its beginning
        // instead of its end would not match.
        text[0] = 'a';
        EXPECT_EQ(log->Log(LOGLEVEL_FREETEXT, "%s", text.c_str()), 0) << c.length;
        ExpectPieces(stream->writes, {"", "", text.substr(0, c.written), "\r\n"}, "by a conversion");

        Open(kAll);
        // The text holds no percent sign, so it can be the format itself. This way the length
        // comes from literal text, where the call above gets it from a conversion.
        EXPECT_EQ(log->Log(LOGLEVEL_FREETEXT, text.c_str()), 0) << c.length;
        ExpectPieces(stream->writes, {"", "", text.substr(0, c.written), "\r\n"}, "by the format itself");
    }
}

TEST_F(TextLog, ASourcePieceTooLongIsCutAndTheRecordGoesOn)
{
    const std::string fits(99993, 'n'); // with ": 42 " exactly 99,998 characters
    // Far past the limit, so the cut falls inside the name and the whole of ": 42 " is lost. With
    // a folder in front, the folder goes first and the cut comes after: the piece is 99,998 times
    // n with no trace of dir.
    const std::string tooLong(200000, 'n');
    const struct {
        const char* name;
        Writer write;
        std::string piece;
    } cases[] = {
        {"fits", [&](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, fits.c_str(), 42, "m"); },
         fits + ": 42 "},
        {"too long", [&](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, tooLong.c_str(), 42, "m"); },
         std::string(99998, 'n')},
        {"too long after the last backslash",
         [&](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, ("dir\\" + tooLong).c_str(), 42, "m"); },
         std::string(99998, 'n')},
    };
    for (const auto& c : cases) {
        Open(kAll);
        EXPECT_EQ(c.write(log), 0) << c.name;
        // Guards the subtractions below, which would wrap around on a list of fewer than three
        // writes.
        ASSERT_GE(stream->writes.size(), 3u) << c.name;
        // Counted from the end, because the source is the fourth of six pieces in a timed record
        // and the third of five in an untimed one.
        EXPECT_TRUE(stream->writes[stream->writes.size() - 3] == c.piece) << c.name;
        EXPECT_EQ(stream->writes[stream->writes.size() - 2], "m") << c.name;
        EXPECT_EQ(stream->writes.back(), "\r\n") << c.name;
    }
}

TEST_F(TextLog, AFailedPieceEndsTheRecord)
{
    // failOn is the piece that fails, counted from 1. In a timed record with source these are
    // indentation 1, prefix 2, timestamp 3, source 4, message 5 and line end 6. A failure before
    // the line end is reported as ZELLOG_E_FAIL; at the line end the stream's own status comes
    // back.
    const struct {
        const char* name;
        Writer write;
        unsigned failOn;
        ZelStatus status;
    } cases[] = {
        {"indentation", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 1, ZELLOG_E_FAIL},
        {"prefix", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 2, ZELLOG_E_FAIL},
        {"message", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 3, ZELLOG_E_FAIL},
        {"line end: the stream's own status", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 4,
         kStreamFailure},
        {"timestamp", [](IZelLog* l) { return l->LogTimed(LOGLEVEL_DEBUG, "m"); }, 3, ZELLOG_E_FAIL},
        {"source", [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, "f", 1, "m"); }, 4,
         ZELLOG_E_FAIL},
        {"source line end", [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, "f", 1, "m"); }, 6,
         kStreamFailure},
        {"binary indentation", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, true); }, 1,
         ZELLOG_E_FAIL},
        {"binary prefix", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, true); }, 2,
         ZELLOG_E_FAIL},
        {"binary bytes", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, true); }, 3,
         ZELLOG_E_FAIL},
        {"binary line end", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, true); }, 4,
         kStreamFailure},
    };
    for (const auto& c : cases) {
        Open(kAll);
        // Set after Open, which puts a new stream in place of the old one.
        stream->failOnWrite = c.failOn;
        stream->failStatus = kStreamFailure;
        EXPECT_EQ(c.write(log), c.status) << c.name;
        EXPECT_EQ(stream->writeCalls, c.failOn) << c.name << ": nothing is written after the failure";
        // The failed call is counted in writeCalls but its piece is not kept, hence one fewer.
        EXPECT_EQ(stream->writes.size(), c.failOn - 1) << c.name;
    }
}

TEST_F(TextLog, RefusedAndFilteredRecordsWriteNothing)
{
    // A null format or null data is refused before the level is looked at, so it gives
    // ZELLOG_E_POINTER even where the record would be filtered, and null data is refused even with
    // a size of 0. Level 0 shares no bit with a mask, so it is filtered with every level on.
    const struct {
        const char* name;
        unsigned long levels;
        Writer write;
        ZelStatus status;
    } cases[] = {
        {"Log null format", kAll, [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, nullptr); }, ZELLOG_E_POINTER},
        {"LogWithSource null format", kAll, [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "f", 1, nullptr); },
         ZELLOG_E_POINTER},
        {"LogTimed null format", kAll, [](IZelLog* l) { return l->LogTimed(LOGLEVEL_DEBUG, nullptr); },
         ZELLOG_E_POINTER},
        {"LogTimedWithSource null format", kAll,
         [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, "f", 1, nullptr); }, ZELLOG_E_POINTER},
        {"null format before the filter", LOGLEVEL_ERROR, [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, nullptr); },
         ZELLOG_E_POINTER},
        {"LogBinary null data", kAll, [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, nullptr, 0, true); },
         ZELLOG_E_POINTER},
        {"LogBinary null data before the filter", LOGLEVEL_ERROR,
         [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, nullptr, 0, true); }, ZELLOG_E_POINTER},
        {"Log filtered", LOGLEVEL_ERROR, [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 1},
        {"LogWithSource filtered", LOGLEVEL_ERROR,
         [](IZelLog* l) { return l->LogWithSource(LOGLEVEL_DEBUG, "f", 1, "m"); }, 1},
        {"LogTimed filtered", LOGLEVEL_ERROR, [](IZelLog* l) { return l->LogTimed(LOGLEVEL_DEBUG, "m"); }, 1},
        {"LogTimedWithSource filtered", LOGLEVEL_ERROR,
         [](IZelLog* l) { return l->LogTimedWithSource(LOGLEVEL_DEBUG, "f", 1, "m"); }, 1},
        {"LogBinary filtered", LOGLEVEL_ERROR,
         [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, true); }, 1},
        {"level 0 with every level on", kAll, [](IZelLog* l) { return l->Log(0, "m"); }, 1},
    };
    for (const auto& c : cases) {
        Open(c.levels);
        EXPECT_EQ(c.write(log), c.status) << c.name;
        EXPECT_EQ(stream->writeCalls, 0u) << c.name;
    }
}

TEST_F(TextLog, ALogWithoutAStreamRefusesEveryRecord)
{
    // Every level is on, so the refusals below come from the missing stream and not from the
    // filter.
    ManagerPtr levels = ConfiguredManager(kAll);
    IZelLog* bare = new CZelLogBoundary(nullptr, levels.get());
    EXPECT_EQ(bare->Log(LOGLEVEL_DEBUG, "m"), ZELLOG_E_POINTER);
    EXPECT_EQ(bare->LogWithSource(LOGLEVEL_DEBUG, "f", 1, "m"), ZELLOG_E_POINTER);
    EXPECT_EQ(bare->LogTimed(LOGLEVEL_DEBUG, "m"), ZELLOG_E_POINTER);
    EXPECT_EQ(bare->LogTimedWithSource(LOGLEVEL_DEBUG, "f", 1, "m"), ZELLOG_E_POINTER);
    EXPECT_EQ(bare->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, true), ZELLOG_E_POINTER);
    bare->Release();
}

TEST_F(TextLog, BinaryRecordsWriteTheBytesUnchanged)
{
    // The length is given because a string built from the literal alone would end at the zero
    // after the a.
    const std::string bytes("a\0\r\nb", 5);
    const struct {
        const char* name;
        long depth;
        unsigned long level;
        std::string data;
        bool lineEnd;
        Pieces pieces;
    } cases[] = {
        {"with line end", 1, LOGLEVEL_BINARY, bytes, true, {"\t", "BINARY: ", bytes, "\r\n"}},
        {"without line end", 0, LOGLEVEL_BINARY, "xy", false, {"", "BINARY: ", "xy"}},
        {"no bytes", 0, LOGLEVEL_BINARY, "", true, {"", "BINARY: ", "", "\r\n"}},
        {"no bytes, no line end", 2, LOGLEVEL_BINARY, "", false, {"\t\t", "BINARY: ", ""}},
        {"the level's own prefix", 0, LOGLEVEL_DEBUG, "xy", false, {"", "DEBUG: ", "xy"}},
    };
    for (const auto& c : cases) {
        Open(kAll);
        log->Indent(c.depth);
        EXPECT_EQ(log->LogBinary(c.level, 0, c.data.data(), static_cast<unsigned long>(c.data.size()), c.lineEnd), 0)
            << c.name;
        // A binary record is indentation, prefix, bytes and a line end if asked for. Without one
        // it has three pieces, and a size of 0 still makes an empty write.
        ExpectPieces(stream->writes, c.pieces, c.name);
        // Handed over in place: the stream gets the caller's own address, not a copy.
        ASSERT_GE(stream->addresses.size(), 3u) << c.name;
        // Address 2 belongs to the bytes, after indentation and prefix. The loop takes each case
        // by reference, so c.data.data() is the same address that was passed to the call.
        EXPECT_EQ(stream->addresses[2], static_cast<const void*>(c.data.data())) << c.name;
    }

    Open(kAll);
    // A handle other than 0 asks for a capture, and an unknown one is refused; the call does not
    // fall back to a plain record.
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, 1234, "ab", 2, true), ZELLOG_E_INVALIDARG) << "no such capture";
    EXPECT_EQ(stream->writeCalls, 0u);
}

TEST_F(TextLog, RecordsAreBracketedForAStreamThatGathersThem)
{
    // The first failure decides the result. EndRecord is called after a failed piece too, but its
    // status is returned only if the pieces were all written: a line end that fails with
    // kStreamFailure stands even where EndRecord gives ZELLOG_E_FAIL.
    const struct {
        const char* name;
        Writer write;
        unsigned failOn;
        ZelStatus endStatus;
        ZelStatus status;
        std::vector<std::string> journal;
    } cases[] = {
        {"a record", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 0, 0, 0,
         {"s.BeginRecord", "s.Write", "s.Write", "s.Write", "s.Write", "s.EndRecord"}},
        {"a binary record", [](IZelLog* l) { return l->LogBinary(LOGLEVEL_BINARY, 0, "ab", 2, false); }, 0, 0, 0,
         {"s.BeginRecord", "s.Write", "s.Write", "s.Write", "s.EndRecord"}},
        {"handing the record on fails", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 0, kStreamFailure,
         kStreamFailure, {"s.BeginRecord", "s.Write", "s.Write", "s.Write", "s.Write", "s.EndRecord"}},
        {"a failed piece still ends the record", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 2, 0,
         ZELLOG_E_FAIL, {"s.BeginRecord", "s.Write", "s.Write", "s.EndRecord"}},
        {"the line end's failure stands", [](IZelLog* l) { return l->Log(LOGLEVEL_DEBUG, "m"); }, 4, ZELLOG_E_FAIL,
         kStreamFailure, {"s.BeginRecord", "s.Write", "s.Write", "s.Write", "s.Write", "s.EndRecord"}},
        {"a filtered record is not bracketed", [](IZelLog* l) { return l->Log(LOGLEVEL_TIMING, "m"); }, 0, 0, 1,
         {}},
    };
    for (const auto& c : cases) {
        Close();
        // The timing level is left off for the filtered case, which must not touch the stream at
        // all.
        manager = ConfiguredManager(LOGLEVEL_DEBUG | LOGLEVEL_BINARY);
        // Open cannot be used here, as the log needs this kind of stream. The log is stored in the
        // fixture's member so that Close can release it on the next round.
        BatchingRecordingStream* batching = new BatchingRecordingStream(0, &journal);
        batching->failOnWrite = c.failOn;
        batching->failStatus = kStreamFailure;
        batching->endStatus = c.endStatus;
        log = new CZelLogBoundary(batching, manager.get());
        // Closing the previous log has left entries in the shared journal; they are dropped so
        // that the comparison covers one call.
        journal.clear();
        EXPECT_EQ(c.write(log), c.status) << c.name;
        EXPECT_EQ(journal, c.journal) << c.name;
        EXPECT_EQ(batching->begins, batching->ends) << c.name;
    }
}

// A positive value is added, a negative one subtracted with 0 as the floor, and 0 resets the
// depth. The calls below take it through 2, 0, 3, 2 and 0, and each returns the depth from before
// its change.
TEST_F(TextLog, IndentChangesTheDepthAndReturnsTheOldOne)
{
    Open(kAll);
    // Writes a record and returns its indentation piece, or a text that no indentation can equal
    // if nothing was written.
    auto firstPiece = [this]() {
        stream->writes.clear();
        log->Log(LOGLEVEL_DEBUG, "m");
        return stream->writes.empty() ? std::string("<nothing>") : stream->writes[0];
    };
    EXPECT_EQ(log->Indent(2), 0);
    EXPECT_EQ(firstPiece(), "\t\t");
    EXPECT_EQ(log->Indent(-5), 2);
    EXPECT_EQ(firstPiece(), "");
    EXPECT_EQ(log->Indent(3), 0);
    EXPECT_EQ(log->Indent(-1), 3);
    EXPECT_EQ(firstPiece(), "\t\t");
    EXPECT_EQ(log->Indent(0), 2);
    EXPECT_EQ(firstPiece(), "");
    EXPECT_EQ(log->Indent(100), 0);
    EXPECT_EQ(firstPiece(), std::string(100, '\t'));
    EXPECT_EQ(log->Indent(0), 100);

    // The depth saturates instead of overflowing.
    EXPECT_EQ(log->Indent(LONG_MAX), 0);
    // Returns the depth set by the call before; the next call returns LONG_MAX again, so adding 1
    // has changed nothing. Adding LONG_MIN then gives -1, which is raised to 0.
    EXPECT_EQ(log->Indent(1), LONG_MAX);
    EXPECT_EQ(log->Indent(LONG_MIN), LONG_MAX);
    EXPECT_EQ(log->Indent(0), 0);
}

// Indent does not wait for a record in progress; its change counts from the next record.
TEST_F(TextLog, IndentDuringARecordTakesEffectFromTheNextOne)
{
    Open(kAll);
    std::atomic<bool> indented(false);
    std::thread other;
    bool indentedWhileRecordHeld = false;
    // The third write is the message, so the indentation of this record has already gone out when
    // the other thread changes the depth. The joinable test is needed because assigning to a
    // thread that is still joinable ends the program.
    stream->onWrite = [&](unsigned n) {
        if (n != 3 || other.joinable())
            return;
        other = std::thread([&] {
            log->Indent(1);
            indented = true;
        });
        // This runs inside the record. If Indent waited for the record to end, it could not return
        // before this callback does, so the loop gives up after 10,000 rounds and the test fails
        // instead of hanging.
        for (int waited = 0; waited < 10000 && !indented; ++waited)
            Sleep(1);
        // Taken here because after the join the flag would be set in either case.
        indentedWhileRecordHeld = indented;
    };
    EXPECT_EQ(log->Log(LOGLEVEL_DEBUG, "m"), 0);
    other.join();
    EXPECT_TRUE(indentedWhileRecordHeld);
    EXPECT_EQ(stream->writes[0], "");
    stream->writes.clear();
    log->Log(LOGLEVEL_DEBUG, "m");
    EXPECT_EQ(stream->writes[0], "\t");
}

TEST_F(TextLog, ConcurrentIndentsLoseNoChange)
{
    Open(kAll);
    // Together 80,000 additions, far below the limit where the depth saturates. If two threads
    // read the same old depth and both stored their sum, the total would come out lower.
    const int kThreads = 4, kEach = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kEach; ++i)
                log->Indent(1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(log->Indent(0), kThreads * kEach);
}

TEST_F(TextLog, DestructionFlushesTheStreamThenReleasesIt)
{
    Open(kAll);
    log->Log(LOGLEVEL_DEBUG, "m");
    // Drops the calls made for the record, leaving those of the destruction: the flush has to come
    // while the log still holds its reference to the stream.
    journal.clear();
    log->Release();
    // The object is gone, so the fixture's member must not keep pointing at it when the test is
    // torn down.
    log = nullptr;
    EXPECT_EQ(journal, std::vector<std::string>({"s.Flush", "s.Release"}));
}

} // namespace
