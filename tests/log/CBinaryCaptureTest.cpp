// Binary captures and the dumps they end in, seen from the log's stream.
#include "log/CZelLogBoundary.h"
#include "manager/CZelLogManager.h"

#include "support/FakeSettings.h"
#include "support/RecordingLogFixture.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <memory>

#include <string>
#include <vector>

namespace {

// All 32 bits set. ConfigureFolder compares a mask with this exact value to choose LevelAll, so a
// mask with just some of the bits is treated differently.
const unsigned long kAll = 0xFFFFFFFFUL;

// The dump's fixed texts, spelled out here so that a change to them shows.
const std::string kFileWritten = "\r\n>>>>>>>>>> Binary output - in file:";
const std::string kFileFailed = "\r\nFailed to log binary data, file:";
const std::string kRawStart = "\r\n<<<<<<<<<< Start binary output\r\n";
const std::string kRawEnd = "           End binary output >>>>>>>>>>\r\n";
const std::string kHexStart = "\r\n<<<<<<<<<< Start binary hex output\r\n";
const std::string kHexEnd = "           End binary hex output >>>>>>>>>>\r\n";

// Takes a list of values instead of a literal, so that a zero byte counts as content and does not
// end the string.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// What a dump file's stream saw by the time the log released it.
struct FileSeen {
    std::string path;
    unsigned long flags;
    std::vector<std::string> journal;
    std::string bytes;
};

// Stands in for the file stream of a dump and reports itself when released.
class ProbeFileStream : public RecordingStream {
public:
    // Bases are constructed before members, so the base may keep the address of m_calls here but
    // must not write through it until this constructor's body runs.
    ProbeFileStream(std::vector<FileSeen>* seen, std::mutex* seenLock, ZelStatus open)
        : RecordingStream(LOGOUTPUT_FILE, &m_calls, "file"), m_seen(seen), m_seenLock(seenLock)
    {
        openStatus = open;
    }

protected:
    // The body runs while m_calls and the base are still whole, so the report copies the complete
    // journal. The journals expected below end in file.Release, so that call is recorded before
    // destruction starts.
    ~ProbeFileStream() override
    {
        // Dumps on several threads release their probes at the same time, and all of them report
        // into the one vector of the manager.
        std::lock_guard<std::mutex> hold(*m_seenLock);
        m_seen->push_back({openPath, openFlags, m_calls, Joined()});
    }

private:
    std::vector<std::string> m_calls;
    std::vector<FileSeen>* m_seen;
    std::mutex* m_seenLock;
};

// A manager whose dump files are probes, so the file block can be watched without files.
class ProbeManager : public CZelLogManager {
public:
    CZelLogStreamBase* CreateStream(unsigned long kind) override
    {
        // Counted before the request is judged, so a refused request counts too. A count of 0
        // therefore proves that no stream was even asked for.
        ++createCalls;
        if (kind != LOGOUTPUT_FILE || !fileOutput)
            return nullptr;
        return new ProbeFileStream(&files, &filesLock, openStatus);
    }

    // When false, CreateStream answers null for a file, which is how the tests play a manager with
    // file output switched off.
    bool fileOutput = true;
    // Copied into a probe when it is created, so a test has to set it before it ends the capture.
    ZelStatus openStatus = 0;
    std::atomic<int> createCalls{0};
    std::mutex filesLock;
    std::vector<FileSeen> files;
};

// Chooses one level setting from the mask: all levels first, then binary, then error. A mask with
// both the binary and the error bit enables binary alone, and a mask of 0 enables none.
ZelStatus ConfigureFolder(CZelLogManager* manager, const std::string& folder, unsigned long levels)
{
    FakeSettings settings{{"LogPath", folder}};
    if (levels == kAll)
        settings.values["LevelAll"] = "Yes";
    else if (levels & LOGLEVEL_BINARY)
        settings.values["LevelBinary"] = "Yes";
    else if (levels & LOGLEVEL_ERROR)
        settings.values["LevelError"] = "Yes";
    ZelStatus status = manager->Configure(&settings);
    // The settings object ends with this function, so the manager is told to let go of its
    // configuration while the object still exists.
    manager->ReleaseConfig();
    return status;
}

// Gives each test an open log on a recording stream, with a manager that makes probe files. Begin,
// Put and EndBinary are the steps of a capture and Dump runs all three; what went to a file is
// read from manager->files afterwards.
class Captures : public RecordingLogFixture {
protected:
    void SetUp() override { Open(kAll); }

    void Open(unsigned long levels)
    {
        // The log works on a bare pointer to the manager, so it has to be closed before reset
        // destroys the old one.
        CloseLog();
        manager.reset(new ProbeManager());
        ASSERT_EQ(ConfigureFolder(manager.get(), "C:\\dumps", levels), 0);
        OpenLogOn(manager.get(), &journal);
    }
    void Close() { CloseLog(); }

    // Uses EXPECT because ASSERT works only in functions that return void. Zero is never a
    // capture's handle: LogBinary takes 0 to mean a plain record, so a capture with that handle
    // could not be written to.
    ZelCaptureHandle Begin(const char* name, unsigned long mode)
    {
        ZelCaptureHandle handle = 0;
        EXPECT_EQ(log->BeginBinary(name, mode, &handle), 0) << name;
        EXPECT_NE(handle, 0u) << name;
        return handle;
    }
    // Passes the size along, so zero bytes inside the data are kept. The level is always the
    // binary one; a test of another level has to call LogBinary itself.
    ZelStatus Put(ZelCaptureHandle handle, const std::string& bytes, bool lineEnd = false)
    {
        return log->LogBinary(LOGLEVEL_BINARY, handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                              lineEnd);
    }
    // A whole capture: begin, one write, end; what the log received.
    std::string Dump(const char* name, unsigned long mode, const std::string& bytes)
    {
        // Drops earlier writes so that the result holds this dump alone. The stream's writeCalls
        // counter is not reset here.
        stream->writes.clear();
        ZelCaptureHandle handle = Begin(name, mode);
        EXPECT_EQ(Put(handle, bytes), 0) << name;
        EXPECT_EQ(log->EndBinary(handle), 0) << name;
        return stream->Joined();
    }

    std::unique_ptr<ProbeManager> manager;
    std::vector<std::string> journal;
};

TEST_F(Captures, RawAndHexDumpOfTwentyBytes)
{
    const std::string bytes = "ABCDEFGHIJKLMNOP" + Bytes({0x00, 0x7F, 0x20, 0x7E});
    const std::string expected = kRawStart + "cap\r\n" + bytes + "\r\n" + kRawEnd + kHexStart + "cap\r\n" +
                                 "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 |ABCDEFGHIJKLMNOP|\r\n"
                                 "00 7F 20 7E                                     |.. ~|\r\n" +
                                 kHexEnd;
    EXPECT_EQ(Dump("cap", LOGDUMP_RAW | LOGDUMP_HEX, bytes), expected);
    // The raw bytes in one write; each hex line and its line end in two.
    ASSERT_EQ(stream->writes.size(), 14u);
    // Writes 0 to 5 are the raw block: start, name, line end, bytes, line end, end marker. Writes
    // 6 to 13 are the hex block: start, name, line end, two lines with a line end each, end
    // marker.
    EXPECT_EQ(stream->writes[3], bytes);
    // Each hex line gives 16 places of three characters, 48 in all, then the characters between
    // two bars: 48 + 1 + 16 + 1 = 66 for a full line and 48 + 1 + 4 + 1 = 54 for the four bytes
    // left over.
    EXPECT_EQ(stream->writes[9].size(), 66u);
    EXPECT_EQ(stream->writes[10], "\r\n");
    EXPECT_EQ(stream->writes[11].size(), 54u);
    EXPECT_EQ(stream->writes[12], "\r\n");
}

TEST_F(Captures, HexLines)
{
    // The sizes sit around the line length of 16: 16 and 32 bytes must not leave an empty line
    // behind, and 17 must give a second line padded to the same column. A bar in the data is shown
    // as it is, not escaped.
    const struct {
        const char* name;
        std::string bytes;
        std::string lines;
    } cases[] = {
        {"one byte", "A", "41                                              |A|\r\n"},
        {"a full line, no padding", "0123456789abcdef",
         "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 |0123456789abcdef|\r\n"},
        {"seventeen bytes", "0123456789abcdefg",
         "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 |0123456789abcdef|\r\n"
         "67                                              |g|\r\n"},
        {"two full lines", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
         "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 |ABCDEFGHIJKLMNOP|\r\n"
         "51 52 53 54 55 56 57 58 59 5A 30 31 32 33 34 35 |QRSTUVWXYZ012345|\r\n"},
        {"unprintable bytes become full stops", Bytes({0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xA0, 0xE9, 0xFF}),
         "00 1F 20 7E 7F 80 A0 E9 FF                      |.. ~.....|\r\n"},
        {"line breaks and bars", "\r\n|\t",
         "0D 0A 7C 09                                     |..|.|\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dump("h", LOGDUMP_HEX, c.bytes), kHexStart + "h\r\n" + c.lines + kHexEnd) << c.name;
}

// A dump read on another host shows the same column: printable stays 0x20 to 0x7E even
// where the process's locale would call more bytes printable.
TEST_F(Captures, TheCharacterColumnDoesNotFollowTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string before = setlocale(LC_ALL, nullptr);
    // In code page 1252 the byte 0xE9 is a letter, so a column built on isprint would show it here
    // and fail the test.
    ASSERT_NE(setlocale(LC_ALL, ".1252"), nullptr);
    std::string dump = Dump("h", LOGDUMP_HEX, Bytes({0x41, 0xE9, 0xA0, 0xFF}));
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // do not inherit it.
    setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(dump, kHexStart + "h\r\n" + "41 E9 A0 FF                                     |A...|\r\n" + kHexEnd);
}

TEST_F(Captures, AFailedHexLineEndsTheLinesButNotTheBlock)
{
    // Forty bytes make three hex lines of 16, 16 and 8, so a third line is still due when the
    // second one fails.
    const std::string bytes(40, 'x');
    ZelCaptureHandle handle = Begin("h", LOGDUMP_HEX);
    ASSERT_EQ(Put(handle, bytes), 0);
    // Writes: start, name, line end, line 1, its line end, line 2 (fails), end marker.
    stream->failOnWrite = 6;
    // The lost line is not reported: EndBinary gives 0. The seven calls are the six up to the
    // failure and the end marker; the third line is never tried, and the failed write is not among
    // the six kept.
    EXPECT_EQ(log->EndBinary(handle), 0);
    EXPECT_EQ(stream->writeCalls, 7u);
    ASSERT_EQ(stream->writes.size(), 6u);
    EXPECT_EQ(stream->writes[3], "78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 |xxxxxxxxxxxxxxxx|");
    EXPECT_EQ(stream->writes[4], "\r\n");
    EXPECT_EQ(stream->writes[5], kHexEnd);
}

TEST_F(Captures, BlocksComeInTheOrderFileRawHex)
{
    const std::string expected = kFileWritten + "C:\\dumps\\all.bin\r\n" + kRawStart + "all.bin\r\nxy\r\n" + kRawEnd +
                                 kHexStart + "all.bin\r\n" +
                                 "78 79                                           |xy|\r\n" + kHexEnd;
    // The added 0xF0 sets bits that name no block; they have to be ignored, not refused.
    EXPECT_EQ(Dump("all.bin", LOGDUMP_FILE | LOGDUMP_RAW | LOGDUMP_HEX | 0xF0, "xy"), expected);
    ASSERT_EQ(manager->files.size(), 1u);
}

TEST_F(Captures, ModesWithoutABlockWriteNothing)
{
    // The last mask has every bit except the lowest three. The capture itself works as usual, with
    // 0 from each step, and its bytes are dropped at the end.
    for (unsigned long mode : {0x00UL, 0x08UL, 0xFFFFFFF8UL}) {
        EXPECT_EQ(Dump("none", mode, "data"), "") << mode;
        EXPECT_EQ(stream->writeCalls, 0u) << mode;
    }
    EXPECT_EQ(manager->createCalls, 0);
}

TEST_F(Captures, TheFileBlock)
{
    // The zero, the line break and 0xFF would show any handling of the data as text, such as a cut
    // at the zero or a translated line end.
    const std::string bytes = Bytes({'a', 0x00, '\r', '\n', 0xFF});
    EXPECT_EQ(Dump("f.bin", LOGDUMP_FILE, bytes), kFileWritten + "C:\\dumps\\f.bin\r\n");
    ASSERT_EQ(manager->files.size(), 1u);
    const FileSeen& file = manager->files[0];
    EXPECT_EQ(file.path, "C:\\dumps\\f.bin");
    EXPECT_EQ(file.flags, 0x01u) << "neither appended nor asynchronous";
    EXPECT_EQ(file.bytes, bytes) << "the bytes alone";
    EXPECT_EQ(file.journal, std::vector<std::string>({"file.Open", "file.Write", "file.Close", "file.Release"}));
}

TEST_F(Captures, AFileThatCannotBeOpenedGivesTheFailureLine)
{
    manager->openStatus = ZELLOG_E_FAIL;
    // A failed open costs the file block alone: its failure line is written, the raw block
    // follows, and EndBinary still gives 0. The probe is released without a Write or a Close.
    EXPECT_EQ(Dump("f.bin", LOGDUMP_FILE | LOGDUMP_RAW, "xy"),
              kFileFailed + "C:\\dumps\\f.bin\r\n" + kRawStart + "f.bin\r\nxy\r\n" + kRawEnd);
    ASSERT_EQ(manager->files.size(), 1u);
    EXPECT_EQ(manager->files[0].journal, std::vector<std::string>({"file.Open", "file.Release"}));
}

// Folder and name together longer than a path may be: the name is not cut (a cut name
// is another file); the failure line names the whole path and no file is opened.
TEST_F(Captures, APathTooLongIsRefusedWhole)
{
    // The folder and its backslash take 9 characters, so the name gets 250 and the path is 259
    // long, which with the ending zero fills the 260 of MAX_PATH. One more letter is too long.
    const std::string name(259 - std::string("C:\\dumps\\").size(), 'n');
    EXPECT_EQ(Dump(name.c_str(), LOGDUMP_FILE, "xy"), kFileWritten + "C:\\dumps\\" + name + "\r\n") << "259 fits";
    const std::string longer = name + "m";
    EXPECT_EQ(Dump(longer.c_str(), LOGDUMP_FILE, "xy"), kFileFailed + "C:\\dumps\\" + longer + "\r\n");
    ASSERT_EQ(manager->files.size(), 2u);
    // The stream is created before the length is found to be too great, so there is a second
    // probe, but it was never opened.
    EXPECT_EQ(manager->files[1].journal, std::vector<std::string>({"file.Release"}));
}

TEST_F(Captures, WithFileOutputOffTheFileBlockWritesNothing)
{
    manager->fileOutput = false;
    // No stream to write to is not a failure: unlike a file that cannot be opened, it leaves no
    // failure line in the log.
    EXPECT_EQ(Dump("f.bin", LOGDUMP_FILE, "xy"), "");
    EXPECT_EQ(stream->writeCalls, 0u);
    EXPECT_EQ(Dump("f.bin", LOGDUMP_FILE | LOGDUMP_RAW, "xy"), kRawStart + "f.bin\r\nxy\r\n" + kRawEnd);
}

TEST_F(Captures, Capacity)
{
    // A write that does not fit is refused whole, not cut. In the case of 10, 99,989 and 5 bytes
    // the second would make 99,999 and is refused, while the third still fits, so the dump holds
    // 15 bytes: ten a and five c.
    const unsigned long kCapacity = 99998;
    const struct {
        const char* name;
        std::vector<unsigned long> sizes;
        std::vector<ZelStatus> statuses;
    } cases[] = {
        {"full, then one byte more", {kCapacity, 1}, {0, ZELLOG_E_OUTOFMEMORY}},
        {"full, then no bytes", {kCapacity, 0}, {0, 0}},
        {"one byte too many at once", {kCapacity + 1}, {ZELLOG_E_OUTOFMEMORY}},
        {"a refused write keeps the earlier bytes", {10, kCapacity - 9, 5}, {0, ZELLOG_E_OUTOFMEMORY, 0}},
        {"filled in steps", {50000, 49998, 1}, {0, 0, ZELLOG_E_OUTOFMEMORY}},
        {"no bytes at all", {0}, {0}},
    };
    for (const auto& c : cases) {
        Open(kAll);
        ZelCaptureHandle handle = Begin("cap", LOGDUMP_RAW);
        std::string stored;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            // Each write its own letter, so the dump shows which writes were kept.
            std::string bytes(c.sizes[i], static_cast<char>('a' + i));
            ZelStatus status = Put(handle, bytes);
            EXPECT_EQ(status, c.statuses[i]) << c.name << ", write " << i;
            if (status == 0)
                stored += bytes;
        }
        EXPECT_EQ(log->EndBinary(handle), 0) << c.name;
        // With nothing stored the capture counts as empty, even if a write was refused, and no
        // block is written.
        if (stored.empty()) {
            EXPECT_EQ(stream->writeCalls, 0u) << c.name;
        } else {
            // Six writes are one raw block, with the bytes in the fourth. They are compared inside
            // EXPECT_TRUE so that a failure prints the sizes and not up to 99,998 characters.
            ASSERT_EQ(stream->writes.size(), 6u) << c.name;
            EXPECT_TRUE(stream->writes[3] == stored)
                << c.name << ": " << stream->writes[3].size() << " bytes dumped, " << stored.size() << " stored";
        }
    }
}

TEST_F(Captures, CapturedBytesAreExactlyTheBytesGiven)
{
    // Depth, level prefix and the line end flag shape plain records; here all three are in play
    // and none may leave a trace in the captured bytes.
    log->Indent(2);
    ZelCaptureHandle handle = Begin("cap", LOGDUMP_RAW);
    EXPECT_EQ(Put(handle, "ab", true), 0);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_DEBUG, handle, "cd", 2, false), 0) << "any enabled level";
    EXPECT_EQ(Put(handle, Bytes({0x00, '\r', '\n'})), 0);
    EXPECT_EQ(stream->writeCalls, 0u) << "nothing reaches the log before the end";
    EXPECT_EQ(log->EndBinary(handle), 0);
    EXPECT_EQ(stream->Joined(), kRawStart + "cap\r\n" + "abcd" + Bytes({0x00, '\r', '\n'}) + "\r\n" + kRawEnd);
}

TEST_F(Captures, AnEmptyCaptureWritesNothing)
{
    ZelCaptureHandle handle = Begin("empty", LOGDUMP_FILE | LOGDUMP_RAW | LOGDUMP_HEX);
    EXPECT_EQ(log->EndBinary(handle), 0);
    EXPECT_EQ(stream->writeCalls, 0u);
    EXPECT_EQ(manager->createCalls, 0) << "no file either";
}

TEST_F(Captures, HandlesThatAreNotOpenCapturesOfThisLog)
{
    ZelCaptureHandle ended = Begin("a", LOGDUMP_RAW);
    ASSERT_EQ(log->EndBinary(ended), 0);

    // The log takes over the stream, and the Release at the end of the test disposes of both.
    IZelLog* other = new CZelLogBoundary(new RecordingStream(), manager.get());
    ZelCaptureHandle foreign = 0;
    ASSERT_EQ(other->BeginBinary("b", LOGDUMP_RAW, &foreign), 0);

    const struct {
        const char* name;
        ZelCaptureHandle handle;
    } cases[] = {{"ended", ended}, {"never given out", 0x1234}, {"another log's", foreign}};
    for (const auto& c : cases) {
        EXPECT_EQ(Put(c.handle, "xy"), ZELLOG_E_INVALIDARG) << c.name;
        EXPECT_EQ(log->EndBinary(c.handle), ZELLOG_E_INVALIDARG) << c.name;
    }
    EXPECT_EQ(log->EndBinary(0), ZELLOG_E_INVALIDARG);
    EXPECT_EQ(stream->writeCalls, 0u);
    EXPECT_EQ(other->EndBinary(foreign), 0) << "still open on its own log";
    other->Release();
}

TEST_F(Captures, ChecksComeInTheOrderNullDataLevelHandle)
{
    Open(LOGLEVEL_ERROR);
    // With the error level alone, Begin still works, but Put would be filtered since it writes at
    // the binary level. That is why the calls below go to LogBinary directly.
    ZelCaptureHandle handle = Begin("cap", LOGDUMP_RAW);
    const struct {
        const char* name;
        unsigned long level;
        ZelCaptureHandle handle;
        const void* data;
        ZelStatus status;
    } cases[] = {
        {"null data, unregistered handle", LOGLEVEL_ERROR, 0x1234, nullptr, ZELLOG_E_POINTER},
        {"null data, level off", LOGLEVEL_BINARY, handle, nullptr, ZELLOG_E_POINTER},
        {"level off, unregistered handle", LOGLEVEL_BINARY, 0x1234, "xy", 1},
        {"level off, open capture", LOGLEVEL_BINARY, handle, "xy", 1},
        {"level on, unregistered handle", LOGLEVEL_ERROR, 0x1234, "xy", ZELLOG_E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log->LogBinary(c.level, c.handle, c.data, 2, false), c.status) << c.name;
    EXPECT_EQ(log->LogBinary(LOGLEVEL_ERROR, handle, "ok", 2, false), 0);
    EXPECT_EQ(log->EndBinary(handle), 0);
    EXPECT_EQ(stream->Joined(), kRawStart + "cap\r\nok\r\n" + kRawEnd) << "only what the level let through";
}

// A capture opens and ends whatever the level mask says; only its writes are filtered
// (the dump of a capture filled at another level is in the check-order test above).
TEST_F(Captures, BeginAndEndTestNoLevel)
{
    Open(0);
    ZelCaptureHandle handle = Begin("cap", LOGDUMP_RAW);
    EXPECT_EQ(Put(handle, "xy"), 1);
    EXPECT_EQ(log->EndBinary(handle), 0);
    // The second call finds no such capture, which shows that the first one removed it although
    // there was nothing to dump.
    EXPECT_EQ(log->EndBinary(handle), ZELLOG_E_INVALIDARG) << "ended all the same";
    EXPECT_EQ(stream->writeCalls, 0u);
}

TEST_F(Captures, BeginRefusesNullArgumentsAndCreatesNothing)
{
    // A value that a successful call would replace, so a write to the variable on the refused path
    // would show. The last check then uses it as a handle that names no capture.
    ZelCaptureHandle handle = 77;
    EXPECT_EQ(log->BeginBinary(nullptr, LOGDUMP_RAW, &handle), ZELLOG_E_POINTER);
    EXPECT_EQ(handle, 77u) << "the handle variable is left as it was";
    EXPECT_EQ(log->BeginBinary("cap", LOGDUMP_RAW, nullptr), ZELLOG_E_POINTER);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, 77, "xy", 2, false), ZELLOG_E_INVALIDARG);
}

TEST_F(Captures, TwoCapturesOnOneLogAreKeptApart)
{
    ZelCaptureHandle first = Begin("one", LOGDUMP_RAW);
    ZelCaptureHandle second = Begin("two", LOGDUMP_RAW);
    EXPECT_NE(first, second);
    // The writes alternate and the captures end in the opposite order to their beginnings, so a
    // shared buffer would mix the texts. The first must still take bytes after the second has
    // ended.
    ASSERT_EQ(Put(first, "1a"), 0);
    ASSERT_EQ(Put(second, "2a"), 0);
    ASSERT_EQ(Put(first, "1b"), 0);
    ASSERT_EQ(Put(second, "2b"), 0);
    EXPECT_EQ(log->EndBinary(second), 0);
    EXPECT_EQ(stream->Joined(), kRawStart + "two\r\n2a2b\r\n" + kRawEnd);
    stream->writes.clear();
    ASSERT_EQ(Put(first, "1c"), 0);
    EXPECT_EQ(log->EndBinary(first), 0);
    EXPECT_EQ(stream->Joined(), kRawStart + "one\r\n1a1b1c\r\n" + kRawEnd);
}

TEST_F(Captures, ALogReleasedWithOpenCapturesWritesNoDump)
{
    // The handles are dropped on purpose: three captures with data stay open when the log goes.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Put(Begin("open", LOGDUMP_FILE | LOGDUMP_RAW | LOGDUMP_HEX), "xy"), 0);
    journal.clear();
    Close();
    // Read from the fixture's own journal, because the stream is gone once the log is closed.
    EXPECT_EQ(journal, std::vector<std::string>({"s.Flush", "s.Release"}));
    EXPECT_EQ(manager->createCalls, 0);
}

DWORD WINAPI RunJob(LPVOID job)
{
    (*static_cast<const std::function<void()>*>(job))();
    return 0;
}

// Runs each job on a thread of its own; a job that hangs fails the run instead of blocking it.
void RunThreads(const std::vector<std::function<void()>>& jobs, DWORD deadlineMs)
{
    std::vector<HANDLE> threads;
    for (const auto& job : jobs) {
        // The thread gets a pointer into the caller's vector, so the vector must stay alive and
        // unchanged until the thread ends; the wait below sees to that.
        threads.push_back(CreateThread(nullptr, 0, RunJob, const_cast<std::function<void()>*>(&job), 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, deadlineMs);
    if (waited != WAIT_OBJECT_0) {
        fprintf(stderr, "threads still running after %lu ms\n", deadlineMs);
        fflush(stderr);
        // Returning would destroy locals that the running threads still use, so the process is
        // ended instead.
        TerminateProcess(GetCurrentProcess(), 3);
    }
    for (HANDLE thread : threads)
        CloseHandle(thread);
}

// Configure replaces the folder while dumps read it: every dump names one folder whole.
TEST_F(Captures, TheFolderOfADumpIsNeverTorn)
{
    // The lengths differ widely, so a path put together from both folders matches neither. Both
    // end in a backslash, unlike the folder of the other tests, and the dump must not add a second
    // one.
    const std::string folders[] = {"C:\\a\\", "D:\\a much longer folder\\with a second level\\"};
    ASSERT_EQ(ConfigureFolder(manager.get(), folders[0], kAll), 0);
    const int kConfigures = 300, kDumps = 150, kDumpers = 2;

    // The logs own these streams, so the pointers are good until the logs are released at the end;
    // the streams are read before that.
    RecordingStream* streams[kDumpers];
    IZelLog* logs[kDumpers];
    for (int d = 0; d < kDumpers; ++d) {
        streams[d] = new RecordingStream();
        logs[d] = new CZelLogBoundary(streams[d], manager.get());
    }
    std::vector<std::function<void()>> jobs;
    for (int t = 0; t < 2; ++t) {
        jobs.push_back([&, t] {
            // The two threads start on opposite folders and switch on each round, so the stored
            // folder keeps changing while the dumps run.
            for (int i = 0; i < kConfigures; ++i)
                ConfigureFolder(manager.get(), folders[(i + t) % 2], kAll);
        });
    }
    std::atomic<int> failures{0};
    for (int d = 0; d < kDumpers; ++d) {
        jobs.push_back([&, d] {
            for (int i = 0; i < kDumps; ++i) {
                ZelCaptureHandle handle = 0;
                if (logs[d]->BeginBinary("dump.bin", LOGDUMP_FILE, &handle) != 0 ||
                    logs[d]->LogBinary(LOGLEVEL_BINARY, handle, "xy", 2, false) != 0 ||
                    logs[d]->EndBinary(handle) != 0)
                    ++failures;
            }
        });
    }
    RunThreads(jobs, 120000);
    EXPECT_EQ(failures.load(), 0);

    for (int d = 0; d < kDumpers; ++d) {
        const std::string all = streams[d]->Joined();
        int lines = 0;
        // Takes the text between the marker and the next line end as the path. The count
        // afterwards must equal the number of dumps, so one that ended in the failure line, or got
        // lost, is noticed as well.
        for (size_t at = all.find(kFileWritten); at != std::string::npos; at = all.find(kFileWritten, at + 1)) {
            size_t start = at + kFileWritten.size();
            std::string path = all.substr(start, all.find("\r\n", start) - start);
            EXPECT_TRUE(path == folders[0] + "dump.bin" || path == folders[1] + "dump.bin") << path;
            ++lines;
        }
        EXPECT_EQ(lines, kDumps) << "log " << d;
        logs[d]->Release();
    }
}

} // namespace
