// Rotation while a log runs, on the file stream itself: before a record that would take a
// file that is not empty past the size, and before the first record of a new local day
// (the clock moved through the tests' seam). A record is what one bracket holds; it is
// never split across two files, and every byte is in exactly one file, in order.
#include "streams/TqFileLogStream.h"

#include "seams/SeamControl.h"
#include "support/LogSeries.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const unsigned long long kTicksPerDay = 864000000000ULL;

// The bytes of the log's files oldest first; the log is always there once it was opened.
std::vector<std::string> FilesOldestFirst(const TempFolder& folder)
{
    LogSeries series(folder.Path(), "app");
    std::vector<std::string> files;
    for (const LogSeries::File& file : series.OldestFirst())
        files.push_back(file.bytes);
    return files;
}

std::string Record(int i, size_t length)
{
    std::string text = "record " + std::to_string(i) + " ";
    text.resize(length - 2, static_cast<char>('a' + i % 26));
    return text + "\r\n";
}

class Rotating : public ::testing::TestWithParam<unsigned long> {
protected:
    void TearDown() override
    {
        // A held writer is let go first, or the Release below waits on it.
        SetEvent(go);
        SeamControl::SetHandler(nullptr, nullptr);
        if (stream)
            stream->Release();
        CloseHandle(go);
        SeamControl::ShiftTime(0);
    }
    void Open(ZelRotationSettings settings, unsigned long flags = 0)
    {
        stream = new TqFileLogStream();
        stream->SetRotation(settings);
        ASSERT_EQ(stream->Open(log.c_str(), GetParam() | flags), 0);
    }
    // One bracketed record of two pieces, as a log writes it.
    void Put(const std::string& record)
    {
        stream->BeginRecord();
        size_t half = record.size() / 2;
        EXPECT_EQ(stream->Write(record.data(), static_cast<unsigned long>(half)), 0);
        EXPECT_EQ(stream->Write(record.data() + half, static_cast<unsigned long>(record.size() - half)), 0);
        EXPECT_EQ(stream->EndRecord(), 0);
    }
    void Finish()
    {
        stream->Release();
        stream = nullptr;
    }

    TempFolder folder;
    std::string log = folder / "app.log";
    TqFileLogStream* stream = nullptr;
    // Lets a writer held by HoldTheWriter go.
    HANDLE go = CreateEventW(NULL, TRUE, FALSE, NULL);
};

// Records of 100 bytes under a size of 1 KiB: ten to a file, the eleventh starts the next.
TEST_P(Rotating, BeforeARecordThatWouldPassTheSize)
{
    Open({1024, false});
    std::string all;
    for (int i = 0; i < 35; ++i) {
        Put(Record(i, 100));
        all += Record(i, 100);
    }
    Finish();
    std::vector<std::string> files = FilesOldestFirst(folder);
    ASSERT_EQ(files.size(), 4u);
    std::string joined;
    for (size_t f = 0; f < files.size(); ++f) {
        joined += files[f];
        EXPECT_EQ(files[f].size(), f < 3 ? 1000u : 500u) << "file " << f;
        EXPECT_EQ(files[f].substr(0, 100), Record(static_cast<int>(10 * f), 100)) << "file " << f << " starts a record";
    }
    EXPECT_EQ(joined, all);
}

// Keeps an asynchronous log's writer from draining until the test lets it go.
void HoldTheWriter(Seams::Point point, const void*, void* context)
{
    if (point == Seams::kWriterWokenByPoll || point == Seams::kWriterWokenByFill)
        WaitForSingleObject(static_cast<HANDLE>(context), 30000);
}

// A record larger than the size has a file of its own; the next record starts another.
// Those larger than an asynchronous log's channel too, which wait beside it: one that
// starts the log (no rotation before it, one after it at the same place in the channel,
// both there before the writer drains) and one after others.
TEST_P(Rotating, ARecordLargerThanTheSizeIsAloneInItsFile)
{
    SeamControl::SetHandler(HoldTheWriter, go);
    Open({1024, false});
    const size_t sizes[] = {30000, 300, 3000, 30000, 300};
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(Record(i, sizes[i]));
    for (int i = 0; i < 5; ++i) {
        if (i == 2)
            SetEvent(go);
        Put(expected[i]);
    }
    Finish();
    EXPECT_TRUE(FilesOldestFirst(folder) == expected);
}

// An appended file counts the bytes it holds already.
TEST_P(Rotating, AnAppendedFileCountsWhatItHolds)
{
    WriteFileBytes(log, std::string(900, 'o'));
    Open({1024, false}, LOGOPEN_APPEND);
    Put(Record(0, 100));
    Put(Record(1, 100));
    Finish();
    EXPECT_EQ(FilesOldestFirst(folder), (std::vector<std::string>{std::string(900, 'o') + Record(0, 100), Record(1, 100)}));
}

// The date moved on through the clock seam, never the machine's clock.
TEST_P(Rotating, BeforeTheFirstRecordOfANewDay)
{
    Open({0, true});
    Put(Record(0, 50));
    Put(Record(1, 50));
    SeamControl::ShiftTime(static_cast<long long>(kTicksPerDay));
    Put(Record(2, 50));
    Put(Record(3, 50));
    SeamControl::ShiftTime(static_cast<long long>(2 * kTicksPerDay));
    Put(Record(4, 50));
    Finish();
    EXPECT_EQ(FilesOldestFirst(folder), (std::vector<std::string>{Record(0, 50) + Record(1, 50),
                                                                   Record(2, 50) + Record(3, 50), Record(4, 50)}));
}

// Off unless set: the same records all stay in one file.
TEST_P(Rotating, NotAtAllWithoutTheSettings)
{
    Open({0, false});
    std::string all;
    for (int i = 0; i < 30; ++i) {
        Put(Record(i, 100));
        all += Record(i, 100);
    }
    Finish();
    EXPECT_EQ(FilesOldestFirst(folder), std::vector<std::string>{all});
}

INSTANTIATE_TEST_SUITE_P(Modes, Rotating, ::testing::Values(0UL, LOGOPEN_ASYNC),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                             return std::string(info.param ? "Asynchronous" : "Synchronous");
                         });

} // namespace
