// The asynchronous writer: what a failing file write leaves, what wakes its thread, and
// where a large record goes.
#include "streams/TqFileLogStream.h"

#include "seams/SeamControl.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string Record(int i)
{
    return "record " + std::to_string(i) + " of the writer's tests\r\n";
}

class AsyncWriter : public ::testing::Test {
protected:
    void TearDown() override
    {
        SeamControl::SetHandler(nullptr, nullptr);
        if (stream)
            stream->Release();
        SeamControl::Refuse(Seams::kFileWrite, 0);
    }
    ZelStatus Put(const std::string& bytes)
    {
        return stream->Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
    }

    TempFolder folder;
    std::string log = folder / "app.log";
    TqFileLogStream* stream = new TqFileLogStream();
};

// As on a full disk for a few drains: the drains keep their bytes and write them when the
// file takes them again, once each and in order.
TEST_F(AsyncWriter, AFailingFileWriteKeepsItsBytesForTheNextDrain)
{
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Put(Record(i)), 0);
        expected += Record(i);
    }
    ASSERT_EQ(stream->Flush(), 0);
    SeamControl::Refuse(Seams::kFileWrite, 4);
    for (int i = 50; i < 100; ++i) {
        ASSERT_EQ(Put(Record(i)), 0) << "room in the channel: accepted while the file fails";
        expected += Record(i);
    }
    // The writer thread may have met the refusals already; a Flush meets what is left.
    for (int drain = 0; drain < 4; ++drain)
        stream->Flush();
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(SeamControl::RefusalsLeft(Seams::kFileWrite), 0) << "every refusal was met";
    EXPECT_EQ(ReadFileBytes(log), expected);
}

// A burst much larger than the channel: every record arrives in order, and the thread was
// woken because the channel filled, not only by its poll.
TEST_F(AsyncWriter, ABurstWakesTheWriterWhenTheChannelFills)
{
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    SeamControl::Reset();
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(Put(Record(i)), 0);
        expected += Record(i);
    }
    stream->Release();
    stream = nullptr;
    EXPECT_GT(SeamControl::Count(Seams::kWriterWokenByFill), 0);
    EXPECT_TRUE(ReadFileBytes(log) == expected);
}

struct Gate {
    HANDLE opened;
    HANDLE go;
};

// Holds the first drain that opens the file until the test lets it go.
void HoldAfterOpening(Seams::Point point, const void*, void* context)
{
    Gate* gate = static_cast<Gate*>(context);
    if (point != Seams::kAfterFileOpen || WaitForSingleObject(gate->opened, 0) == WAIT_OBJECT_0)
        return;
    SetEvent(gate->opened);
    WaitForSingleObject(gate->go, 30000);
}

// A record larger than the channel waits beside it while the records before and after it
// are pending in the channel: the drain writes those before it, then it, then the rest.
TEST_F(AsyncWriter, ALargeRecordIsWrittenBetweenTheRecordsAroundIt)
{
    Gate gate{CreateEventW(NULL, TRUE, FALSE, NULL), CreateEventW(NULL, TRUE, FALSE, NULL)};
    SeamControl::SetHandler(HoldAfterOpening, &gate);
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    std::string before, after, large(30000, 'L');
    for (int i = 0; i < 20; ++i)
        before += Record(i);
    for (int i = 20; i < 40; ++i)
        after += Record(i);
    ASSERT_EQ(Put(before), 0);
    ASSERT_EQ(Put(large), 0) << "handed over whole at once";
    ASSERT_EQ(WaitForSingleObject(gate.opened, 30000), WAIT_OBJECT_0) << "the writer took it up";
    ASSERT_EQ(Put(after), 0);
    SetEvent(gate.go);
    EXPECT_EQ(stream->Flush(), 0);
    SeamControl::SetHandler(nullptr, nullptr);
    CloseHandle(gate.opened);
    CloseHandle(gate.go);
    EXPECT_TRUE(ReadFileBytes(log) == before + large + after);
}

} // namespace
