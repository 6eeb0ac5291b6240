#include "streams/TqFileLogStream.h"

#include "streams/CZelAsyncWriter.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// File name to file content. Comparing two of these also fails on a file that should not be there,
// such as an unwanted backup.
typedef std::map<std::string, std::string> Files;

// Upper bound for waits that normally end far sooner; reaching its 30 seconds counts as a failure.
const DWORD kDeadlineMs = 30000;

Files ReadFolder(const std::string& folder)
{
    Files files;
    // The path of a TempFolder already ends in a separator, so the joined path has two in a row,
    // which Windows takes as one.
    for (const std::string& name : ListFolder(folder))
        files[name] = ReadFileBytes(folder + "\\" + name);
    return files;
}

// Owns one stream and releases it at the end unless a test did so itself.
class Stream {
public:
    Stream() : m_stream(new TqFileLogStream()) {}
    ~Stream() { Release(); }
    TqFileLogStream* operator->() { return m_stream; }
    TqFileLogStream* Get() { return m_stream; }
    // Clears the pointer so that the destructor does not release a second time. After this the
    // other members must not be used, since they would go through a null pointer.
    void Release()
    {
        if (m_stream)
            m_stream->Release();
        m_stream = nullptr;
    }
    // Passes the length explicitly, so an empty string becomes a write of zero bytes, and hands
    // back the stream's own status.
    ZelStatus Write(const std::string& bytes)
    {
        return m_stream->Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
    }

private:
    TqFileLogStream* m_stream;
};

// A record with a running number, so that order and completeness show in the file.
std::string Record(int i)
{
    char text[64];
    // The tail has 0 to 22 letters, so lengths vary from 15 to 37 bytes. Record(3) is "record
    // 00003 abc" and the line end, 18 bytes.
    snprintf(text, sizeof(text), "record %05d %.*s\r\n", i, i % 23, "abcdefghijklmnopqrstuvwxyz");
    return text;
}

// One bracketed record written in two pieces, the first `split` bytes long; the first
// status that is not 0.
ZelStatus WriteRecordInTwo(Stream& stream, const std::string& bytes, size_t split)
{
    stream->BeginRecord();
    ZelStatus first = stream.Write(bytes.substr(0, split));
    ZelStatus rest = stream.Write(bytes.substr(split));
    ZelStatus end = stream->EndRecord();
    return first ? first : rest ? rest : end;
}

// Letters in steps of seven, moved on by one more every 251 bytes: A, H, O, V, C and so on. Steps
// of seven alone would repeat after 26 bytes and could hide a block put in the wrong place; with
// the extra shift the pattern repeats only after 3263 bytes.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return bytes;
}

class SyncStream : public ::testing::Test {
protected:
    // Must stay above log, which is built from it. The Stream is a local of the test body, so it
    // is released before these members are destroyed.
    TempFolder folder;
    std::string log = folder / "app.log";
};

// The parameter is the flags value given to Open.
class FlagsWithoutAppend : public SyncStream, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(FlagsWithoutAppend, OpenRotatesAndStartsAnEmptyFile)
{
    WriteFileBytes(log, "old");
    WriteFileBytes(folder / "app.bk0", "older");
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), GetParam()), 0);
    // Compared before the first write: Open itself moves each file one generation on and makes the
    // empty log. An asynchronous stream has no new file at this point, so that flag would not fit
    // in this suite.
    EXPECT_EQ((Files{{"app.log", ""}, {"app.bk0", "old"}, {"app.bk1", "older"}}), ReadFolder(folder.Path()));

    EXPECT_EQ(stream.Write("new\r\n"), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), "new\r\n");
}

// Bit 0x01 has no effect: the binary dump opens its files with it.
INSTANTIATE_TEST_SUITE_P(ZeroAndOne, FlagsWithoutAppend, ::testing::Values(0UL, 0x01UL, 0x100UL));

TEST_F(SyncStream, AppendKeepsTheFileAndItsBackups)
{
    WriteFileBytes(log, "old");
    WriteFileBytes(folder / "app.bk0", "older");
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_APPEND), 0);
    EXPECT_EQ(stream.Write("+new"), 0);
    // Read without a Flush, as a synchronous write is in the file when it returns. No app.bk1
    // means that appending did not rotate.
    EXPECT_EQ((Files{{"app.log", "old+new"}, {"app.bk0", "older"}}), ReadFolder(folder.Path()));
}

TEST_F(SyncStream, AppendCreatesAMissingFile)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_APPEND), 0);
    EXPECT_EQ(stream.Write("x"), 0);
    EXPECT_EQ(ReadFileBytes(log), "x");
}

TEST_F(SyncStream, MissingFoldersAreCreated)
{
    std::string deep = folder / "a\\b\\c\\app.log";
    Stream stream;
    ASSERT_EQ(stream->Open(deep.c_str(), 0), 0);
    EXPECT_EQ(stream.Write("deep"), 0);
    EXPECT_EQ(ReadFileBytes(deep), "deep");
}

TEST_F(SyncStream, WriteAfterCloseFails)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), 0), 0);
    EXPECT_EQ(stream.Write("kept"), 0);
    EXPECT_EQ(stream->Close(), 0);
    // Closing ends a synchronous stream for good, unlike an asynchronous one, which still takes
    // writes afterwards. A second Close is harmless and returns 0.
    EXPECT_EQ(stream.Write("lost"), ZELLOG_E_FAIL);
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(ReadFileBytes(log), "kept");
}

TEST_F(SyncStream, ABracketedRecordIsInTheFileWhenItEnds)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), 0), 0);
    // Pieces of every size: empty, small, one larger than the gathering buffer, and
    // enough small ones after it to fill that buffer more than once.
    const std::string big = Pattern(40000);
    std::string expected;
    // The file is compared only after EndRecord; how much of it is there in the middle of the
    // record is left open.
    stream->BeginRecord();
    for (const std::string& piece : {std::string(), std::string("DEBUG: "), big, std::string("\r\n")}) {
        EXPECT_EQ(stream.Write(piece), 0);
        expected += piece;
    }
    // These come to 51989 bytes, more than the 40000 of the big piece.
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(stream.Write(Record(i)), 0);
        expected += Record(i);
    }
    EXPECT_EQ(stream->EndRecord(), 0);
    EXPECT_EQ(ReadFileBytes(log), expected) << "all of it, in order, before the stream is released";

    EXPECT_EQ(stream.Write("after"), 0) << "outside a record each write goes straight in";
    EXPECT_EQ(ReadFileBytes(log), expected + "after");
}

TEST_F(SyncStream, ABracketedWriteAfterCloseFailsAndCloseKeepsWhatWasGathered)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), 0), 0);
    stream->BeginRecord();
    EXPECT_EQ(stream.Write("kept"), 0);
    // Close in the middle of a record writes what was gathered so far. EndRecord is still called
    // to match BeginRecord, and returns 0 although the write before it failed.
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(stream.Write("lost"), ZELLOG_E_FAIL);
    EXPECT_EQ(stream->EndRecord(), 0);
    EXPECT_EQ(ReadFileBytes(log), "kept");
}

TEST_F(SyncStream, AnotherThreadsWriteWaitsForTheRecordInProgress)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), 0), 0);
    stream->BeginRecord();
    EXPECT_EQ(stream.Write("a1"), 0);
    // Manual reset, so once set it stays set for both waits below.
    HANDLE done = CreateEventW(NULL, TRUE, FALSE, NULL);
    // From here to the join the checks are EXPECT, not ASSERT: leaving the test with the thread
    // still joinable would end the whole process. The join also has to come before the event is
    // closed, because the thread sets it.
    std::thread other([&] {
        EXPECT_EQ(stream.Write("b"), 0);
        SetEvent(done);
    });
    // A thread that starts late also gives a timeout, so this wait cannot fail by mere slowness.
    // The order of the bytes at the end is the firmer proof.
    EXPECT_EQ(WaitForSingleObject(done, 100), static_cast<DWORD>(WAIT_TIMEOUT))
        << "a write from another thread must not land inside the record";
    EXPECT_EQ(stream.Write("a2"), 0);
    EXPECT_EQ(stream->EndRecord(), 0);
    EXPECT_EQ(WaitForSingleObject(done, kDeadlineMs), WAIT_OBJECT_0);
    other.join();
    CloseHandle(done);
    EXPECT_EQ(ReadFileBytes(log), "a1a2b");
}

TEST_F(SyncStream, OthersMayReadWhileItWritesButNotWrite)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), 0), 0);
    EXPECT_EQ(stream.Write("line\r\n"), 0);

    // The reader must itself allow sharing for writing, because the stream holds the file open for
    // writing; otherwise its own opening would be refused.
    HANDLE reader = CreateFileW(Widen(log).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);

    // This opening shares everything, so a refusal can only come from what the stream's handle
    // does not share.
    HANDLE writer = CreateFileW(Widen(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
}

TEST_F(SyncStream, AFileThatCannotBeMadeFailsTheOpen)
{
    // An ordinary file where the path needs a folder, so the folder cannot be made.
    WriteFileBytes(folder / "file", "x");
    Stream stream;
    EXPECT_EQ(stream->Open((folder / "file\\app.log").c_str(), 0), ZELLOG_E_FAIL);
    EXPECT_EQ(stream.Write("x"), ZELLOG_E_FAIL);
}

TEST_F(SyncStream, ASecondOpenFailsAndChangesNothing)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), 0), 0);
    // Differs in both path and mode, to show that neither is taken over: no other.log appears,
    // nothing is rotated again, and "first" is in the file without a Flush, so the stream is still
    // synchronous.
    EXPECT_EQ(stream->Open((folder / "other.log").c_str(), LOGOPEN_ASYNC), ZELLOG_E_FAIL);
    EXPECT_EQ(stream.Write("first"), 0);
    EXPECT_EQ((Files{{"app.log", "first"}}), ReadFolder(folder.Path()));
}

TEST_F(SyncStream, WriteBeforeOpenFailsAndNullPathIsRefused)
{
    Stream stream;
    EXPECT_EQ(stream.Write("x"), ZELLOG_E_FAIL);
    EXPECT_EQ(stream->Flush(), 0);
    // A null path has its own error code and leaves the stream unopened, so the proper Open after
    // it succeeds.
    EXPECT_EQ(stream->Open(nullptr, 0), ZELLOG_E_POINTER);
    EXPECT_EQ(stream->Open(log.c_str(), 0), 0);
}

TEST_F(SyncStream, OutputMaskIsFile)
{
    Stream stream;
    EXPECT_EQ(stream->GetOutputMask(), LOGOUTPUT_FILE);
}

// A path one byte over the limit is refused whole in both modes: no rotation, no file,
// no name cut short.
class OverlongPath : public SyncStream, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(OverlongPath, IsRefused)
{
    // Fills the path up to 260 characters, one more than fits in MAX_PATH with its terminating
    // zero. With a folder path of 40 characters the name has 220.
    std::string name(260 - folder.Path().size(), 'x');
    std::string overlong = folder / name;
    ASSERT_EQ(overlong.size(), 260u);
    std::string cut = overlong.substr(0, 259);
    // Sits exactly where a path cut to 259 characters would lead, so opening a shortened name
    // would rotate or change this file and show in the final comparison.
    WriteFileBytes(cut, "someone else's");

    Stream stream;
    EXPECT_EQ(stream->Open(overlong.c_str(), GetParam()), ZELLOG_E_FAIL);
    EXPECT_EQ(stream->Flush(), 0);
    // Released before the folder is read, so that nothing can still be written afterwards.
    stream.Release();
    EXPECT_EQ((Files{{name.substr(0, name.size() - 1), "someone else's"}}), ReadFolder(folder.Path()));
}

INSTANTIATE_TEST_SUITE_P(BothModes, OverlongPath, ::testing::Values(0UL, LOGOPEN_ASYNC));

TEST_F(SyncStream, APathOfExactlyTheLimitWorks)
{
    // Four characters are kept for the extension: with a folder path of 40 characters, 215 of x
    // and ".log" make 259.
    std::string limit = folder / (std::string(259 - folder.Path().size() - 4, 'x') + ".log");
    ASSERT_EQ(limit.size(), 259u);
    Stream stream;
    ASSERT_EQ(stream->Open(limit.c_str(), 0), 0);
    EXPECT_EQ(stream.Write("at the limit"), 0);
    EXPECT_EQ(ReadFileBytes(limit), "at the limit");
}

// Adds only a suite name; the tests become asynchronous through the flag they pass to Open.
class AsyncStream : public SyncStream {};

TEST_F(AsyncStream, ABracketedRecordReachesThePipeWholeAndInOrder)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    // One piece of several pipe-fulls: it waits for the writer thread to make room
    // again and again while its record holds operationLock, and the drains, which close
    // the file after each round, must not wait for that lock.
    const std::string big = Pattern(120000);
    std::string expected;
    stream->BeginRecord();
    for (int i = 0; i < 1500; ++i) {
        const std::string piece = i == 700 ? big : Record(i);
        EXPECT_EQ(stream.Write(piece), 0);
        expected += piece;
    }
    EXPECT_EQ(stream->EndRecord(), 0);
    // EndRecord leaves the bytes to be drained, so the file is complete only after this.
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), expected);
}

TEST_F(AsyncStream, NoFileUntilAFlushFindsBytes)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    // With nothing pending a Flush succeeds and makes no file.
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_FALSE(FileExists(log));

    EXPECT_EQ(stream.Write("abc"), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), "abc");

    // Closed again after the drain: a writer that shares nothing can open it.
    HANDLE exclusive = CreateFileW(Widen(log).c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    if (exclusive != INVALID_HANDLE_VALUE)
        CloseHandle(exclusive);
}

TEST_F(AsyncStream, TheFirstDrainWritesOnAfterAFileItDidNotMake)
{
    WriteFileBytes(log, "rotated away");
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    EXPECT_EQ(ReadFileBytes(folder / "app.bk0"), "rotated away");
    // Put there after the opening, by another log on the same name: kept.
    WriteFileBytes(log, "other log ");

    EXPECT_EQ(stream.Write("one "), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), "other log one ");
    EXPECT_EQ(stream.Write("two"), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), "other log one two");
}

TEST_F(AsyncStream, AppendContinuesTheOldFile)
{
    WriteFileBytes(log, "old ");
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC | LOGOPEN_APPEND), 0);
    EXPECT_EQ(stream.Write("new"), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ((Files{{"app.log", "old new"}}), ReadFolder(folder.Path()));
}

TEST_F(AsyncStream, ManyRecordsOverManyDrainsArriveInOrder)
{
    std::string expected;
    {
        // No Flush at the end: leaving this block releases the stream, which must drain the rest
        // before the file is read.
        Stream stream;
        ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
        for (int i = 0; i < 4000; ++i) {
            std::string record = Record(i);
            expected += record;
            ASSERT_EQ(stream.Write(record), 0);
            // Pauses now and then let the writer thread drain part of it on its own.
            if (i % 500 == 0)
                Sleep(15);
            if (i == 2000) {
                // Drains from this thread while the writer thread may be doing the same; the order
                // must hold across both.
                EXPECT_EQ(stream->Flush(), 0);
            }
        }
    }
    EXPECT_EQ(ReadFileBytes(log), expected);
}

// Records larger than the channel go to the writer whole, beside it: each keeps its place
// among the small records around it, two in a row included, whether it was a Write of its
// own (copied), a bracketed record (handed over in the stream's batch) or larger than a
// record is gathered (written by its producer).
struct LargeCase {
    const char* title;
    size_t size;
    bool bracketed;
};

void PrintTo(const LargeCase& c, std::ostream* out)
{
    *out << c.title;
}

class LargeRecords : public AsyncStream, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeRecords, KeepTheirPlaceAmongTheSmallOnes)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    std::string expected;
    auto large = [&](int n) {
        std::string bytes = Record(n) + Pattern(GetParam().size - Record(n).size());
        if (GetParam().bracketed)
            EXPECT_EQ(WriteRecordInTwo(stream, bytes, 100), 0);
        else
            EXPECT_EQ(stream.Write(bytes), 0);
        expected += bytes;
    };
    ASSERT_TRUE(RunWithDeadline(
        [&] {
            for (int i = 0; i < 3000; ++i) {
                if (i % 300 == 0 || i == 301)
                    large(i);
                ASSERT_EQ(stream.Write(Record(i)), 0);
                expected += Record(i);
            }
        },
        kDeadlineMs));
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_TRUE(ReadFileBytes(log) == expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargeRecords,
                         ::testing::Values(LargeCase{"AWriteOfItsOwn", 70000, false},
                                           LargeCase{"OneByteMoreThanTheChannel", CZelAsyncWriter::kChannelSize + 1, false},
                                           LargeCase{"ABracketedRecord", 70000, true},
                                           LargeCase{"LargerThanARecordIsGathered", 300000, true}),
                         [](const ::testing::TestParamInfo<LargeCase>& info) {
                             return std::string(info.param.title);
                         });

class ReleaseRightAfterWrite : public AsyncStream, public ::testing::WithParamInterface<size_t> {};

TEST_P(ReleaseRightAfterWrite, KeepsTheBytes)
{
    std::string bytes = Pattern(GetParam());
    ASSERT_TRUE(RunWithDeadline(
        [&] {
            // Lives inside the lambda so that its release, with the last drain, also falls under
            // the deadline.
            Stream stream;
            ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
            EXPECT_EQ(stream.Write(bytes), 0);
        },
        kDeadlineMs));
    EXPECT_EQ(ReadFileBytes(log), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReleaseRightAfterWrite, ::testing::Values(1u, 20480u, 50000u));

TEST_F(AsyncStream, WritesAfterCloseStillReachTheFile)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(stream.Write("still"), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), "still");
}

// Folders that cannot be made: the pending bytes are dropped, so later bytes are not
// held up behind them, and E_FAIL tells the caller.
TEST_F(AsyncStream, BytesForAFolderThatCannotBeMadeAreDropped)
{
    WriteFileBytes(folder / "file", "x");
    Stream stream;
    // Succeeds where a synchronous Open would fail, because here the trouble only shows when bytes
    // are drained.
    ASSERT_EQ(stream->Open((folder / "file\\sub\\app.log").c_str(), LOGOPEN_ASYNC), 0);
    // The writer thread may drain first and drop the bytes itself; either way none wait.
    stream.Write("dropped");
    ZelStatus status = stream->Flush();
    EXPECT_TRUE(status == 0 || status == ZELLOG_E_FAIL) << status;
    // Bytes still waiting would make this fail again, so 0 shows that they are gone.
    EXPECT_EQ(stream->Flush(), 0);
}

// A file refused for want of access (here a folder of the log's name): the drain tries
// a few times, then gives up with the bytes still waiting, and the first drain after
// the refusal ends writes them.
TEST_F(AsyncStream, AccessDeniedIsRetriedBoundedlyAndKeepsTheBytes)
{
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    // Made after Open, which creates no file in this mode, so that only the drains meet it.
    ASSERT_TRUE(CreateDirectoryW(Widen(log).c_str(), NULL));

    EXPECT_EQ(stream.Write("waiting"), 0);
    ZelStatus status = 0;
    ASSERT_TRUE(RunWithDeadline([&] { status = stream->Flush(); }, kDeadlineMs));
    EXPECT_EQ(status, ZELLOG_E_FAIL);

    ASSERT_TRUE(RemoveDirectoryW(Widen(log).c_str()));
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(ReadFileBytes(log), "waiting");
}

// Threads that find the stream busy hand their writes to whichever thread holds it: every
// write still arrives once and whole, each thread's in its own order, whether it was a
// plain Write or a bracketed record of pieces (whose holder writes what was handed over
// meanwhile).
class SharedStream : public SyncStream, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(SharedStream, WritesFromManyThreadsArriveWholeOnceAndInEachThreadsOrder)
{
    const int kThreads = 8, kWrites = 1500;
    Stream stream;
    ASSERT_EQ(stream->Open(log.c_str(), GetParam()), 0);
    ThreadGroup threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.Add([&, t] {
            for (int n = 0; n < kWrites; ++n) {
                char line[64];
                snprintf(line, sizeof(line), "t%d n%05d %.*s\r\n", t, n, n % 19, "abcdefghijklmnopqrs");
                if (n % 3 == 0)
                    EXPECT_EQ(WriteRecordInTwo(stream, line, 3), 0);
                else
                    EXPECT_EQ(stream.Write(line), 0);
            }
        });
    }
    threads.Start();
    threads.Join(kDeadlineMs);
    EXPECT_EQ(stream->Flush(), 0);

    std::string bytes = ReadFileBytes(log);
    int next[kThreads] = {};
    size_t lines = 0;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a write cut short at byte " << at;
        int t = -1, n = -1;
        ASSERT_EQ(sscanf(bytes.c_str() + at, "t%d n%d", &t, &n), 2) << bytes.substr(at, end - at);
        ASSERT_TRUE(t >= 0 && t < kThreads);
        char line[64];
        snprintf(line, sizeof(line), "t%d n%05d %.*s", t, n, n % 19, "abcdefghijklmnopqrs");
        ASSERT_EQ(bytes.substr(at, end - at), line) << "not whole";
        ASSERT_EQ(n, next[t]) << "thread " << t << " out of order or twice";
        ++next[t];
        ++lines;
        at = end + 2;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads) * kWrites);
}

INSTANTIATE_TEST_SUITE_P(SyncAndAsync, SharedStream, ::testing::Values(0UL, LOGOPEN_ASYNC),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                             return std::string(info.param ? "Async" : "Sync");
                         });

TEST(NonAsciiNames, ArriveOnDiskWithTheirUtf16Names)
{
    TempFolder folder;
    const std::string folderName = u8"Jörg-日本-€";
    const std::string fileName = u8"журнал-ü.log";
    const std::wstring wideFolder = L"J\u00f6rg-\u65e5\u672c-\u20ac";
    const std::wstring wideFile = L"\u0436\u0443\u0440\u043d\u0430\u043b-\u00fc.log";
    const std::wstring wideBackup = L"\u0436\u0443\u0440\u043d\u0430\u043b-\u00fc.bk0";
    std::string path = folder / (folderName + "\\" + fileName);

    // Two passes on one path: the synchronous one makes the log, then the asynchronous one rotates
    // it to the backup and makes a new log. Each stream is released before the next pass opens the
    // file.
    for (unsigned long flags : {0UL, LOGOPEN_ASYNC}) {
        Stream stream;
        ASSERT_EQ(stream->Open(path.c_str(), flags), 0);
        EXPECT_EQ(stream.Write("text"), 0);
        EXPECT_EQ(stream->Flush(), 0);
    }

    std::wstring base = Widen(folder.Path());
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> top;
    do {
        if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
            top.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // A name converted wrongly would appear here as a different folder.
    EXPECT_EQ(top, std::vector<std::wstring>{wideFolder});

    std::wstring inside = base + wideFolder + L"\\";
    EXPECT_NE(GetFileAttributesW((inside + wideFile).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((inside + wideBackup).c_str()), INVALID_FILE_ATTRIBUTES);
    // Just the log and its backup, with no further file under a garbled name.
    EXPECT_EQ(ListFolder(Narrow(inside)).size(), 2u);
}

} // namespace
