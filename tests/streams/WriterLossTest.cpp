// A writer thread that ends in the middle of a drain, as Windows ends it at process exit:
// the drain that follows, taking none of the locks the thread left held, must still put
// every accepted byte into the file once, a large record's among them.
#include "streams/TqFileLogStream.h"

#include "seams/SeamControl.h"
#include "streams/CZelAsyncWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const DWORD kDeadlineMs = 30000;

struct Ending {
    Seams::Point point;
    HANDLE reached;
};

// Ends the thread that reaches the point, once.
void EndThreadAt(Seams::Point point, const void*, void* context)
{
    Ending* ending = static_cast<Ending*>(context);
    if (point != ending->point || WaitForSingleObject(ending->reached, 0) == WAIT_OBJECT_0)
        return;
    SetEvent(ending->reached);
    ExitThread(0);
}

std::string Records(int first, int count)
{
    std::string bytes;
    for (int i = first; i < first + count; ++i) {
        char text[64];
        snprintf(text, sizeof(text), "record %05d %.*s\r\n", i, i % 29, "abcdefghijklmnopqrstuvwxyz0123");
        bytes += text;
    }
    return bytes;
}

// Where the writer ends.
struct EndCase {
    const char* title;
    Seams::Point point;
};

// And how the log opens its file.
struct LossCase {
    const char* title;
    Seams::Point point;
    unsigned long flags;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.title;
}

void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.title;
}

template <typename Case>
std::string TitleOf(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.title;
}

ZelStatus Put(TqFileLogStream* stream, const std::string& bytes)
{
    return stream->Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

bool ReleasedInTime(TqFileLogStream* stream)
{
    return RunWithDeadline([stream] { stream->Release(); }, kDeadlineMs);
}

class WriterEndsMidCopyBase : public ::testing::Test {
protected:
    void SetUp() override { ending.reached = CreateEventW(NULL, TRUE, FALSE, NULL); }
    void TearDown() override
    {
        // Cleared first: the handler reads the event.
        SeamControl::SetHandler(nullptr, nullptr);
        CloseHandle(ending.reached);
    }
    // From now on the first thread to reach the point ends there.
    void EndWriterAt(Seams::Point point)
    {
        ending.point = point;
        SeamControl::SetHandler(EndThreadAt, &ending);
    }
    bool WriterEnded() { return WaitForSingleObject(ending.reached, kDeadlineMs) == WAIT_OBJECT_0; }

    Ending ending{};
};

class WriterEndsMidCopy : public WriterEndsMidCopyBase, public ::testing::WithParamInterface<LossCase> {};

TEST_P(WriterEndsMidCopy, WhatWasPendingIsWrittenOnce)
{
    TempFolder folder;
    std::string log = folder / "app.log";
    // Something already there: kept when appending, emptied otherwise.
    WriteFileBytes(log, "old\r\n");
    std::string before = Records(0, 60);
    std::string after = Records(60, 300);

    EndWriterAt(GetParam().point);
    TqFileLogStream* stream = new TqFileLogStream();
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC | GetParam().flags), 0);
    ASSERT_EQ(Put(stream, before), 0);
    ASSERT_TRUE(WriterEnded());
    // Accepted while nobody drains.
    ASSERT_EQ(Put(stream, after), 0);
    ASSERT_TRUE(ReleasedInTime(stream));

    std::string kept = (GetParam().flags & LOGOPEN_APPEND) ? "old\r\n" : "";
    EXPECT_EQ(ReadFileBytes(log), kept + before + after);
}

INSTANTIATE_TEST_SUITE_P(
    Points, WriterEndsMidCopy,
    ::testing::Values(LossCase{"AfterTheOpening", Seams::kAfterFileOpen, 0},
                      LossCase{"BeforeTheFileWrite", Seams::kBeforeFileWrite, 0},
                      LossCase{"AfterTheFileWrite", Seams::kAfterFileWrite, 0},
                      LossCase{"AfterTheFileWriteAppending", Seams::kAfterFileWrite, LOGOPEN_APPEND},
                      LossCase{"AfterTakingTheBytes", Seams::kAfterConsume, 0},
                      LossCase{"WithTheFileStillOpen", Seams::kBeforeFileClose, 0},
                      LossCase{"InTheCloseBeforeClosing", Seams::kClosingBeforeClose, 0},
                      LossCase{"InTheCloseAfterClosing", Seams::kClosingAfterClose, LOGOPEN_APPEND},
                      LossCase{"AfterTheClose", Seams::kAfterFileClose, 0}),
    TitleOf<LossCase>);

// The same with a record larger than the channel waiting beside it: ended in its write,
// after it and before it was given up, its record is in the file once, between the records
// around it.
class WriterEndsMidLargeRecord : public WriterEndsMidCopyBase, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WriterEndsMidLargeRecord, ItIsWrittenOnceInItsPlace)
{
    TempFolder folder;
    std::string log = folder / "app.log";
    std::string before = Records(0, 60);
    std::string large = Records(60, 1000);
    std::string after = Records(1060, 40);
    ASSERT_GT(large.size(), static_cast<size_t>(CZelAsyncWriter::kChannelSize));

    TqFileLogStream* stream = new TqFileLogStream();
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    ASSERT_EQ(Put(stream, before), 0);
    ASSERT_EQ(stream->Flush(), 0);
    EndWriterAt(GetParam().point);
    ASSERT_EQ(Put(stream, large), 0);
    ASSERT_TRUE(WriterEnded());
    ASSERT_EQ(Put(stream, after), 0);
    ASSERT_TRUE(ReleasedInTime(stream));

    EXPECT_TRUE(ReadFileBytes(log) == before + large + after);
}

INSTANTIATE_TEST_SUITE_P(Points, WriterEndsMidLargeRecord,
                         ::testing::Values(EndCase{"AfterTheOpening", Seams::kAfterFileOpen},
                                           EndCase{"BeforeItsWrite", Seams::kBeforeFileWrite},
                                           EndCase{"AfterItsWrite", Seams::kAfterFileWrite},
                                           EndCase{"WrittenAndNotYetGivenUp", Seams::kAfterConsume},
                                           EndCase{"WithTheFileStillOpen", Seams::kBeforeFileClose}),
                         TitleOf<EndCase>);

// Under Wine the system stores a new handle after its call to the server returns, so a
// writer ended in between leaves a handle that nobody holds, refusing every new opening.
// Here the test opens it itself, as such a writer would have.
TEST_F(WriterEndsMidCopyBase, AHandleTheWriterGotButNeverKeptIsFoundAndUsed)
{
    TempFolder folder;
    std::string log = folder / "app.log";
    std::string before = Records(0, 60);
    std::string after = Records(60, 100);

    EndWriterAt(Seams::kAfterFileClose);
    TqFileLogStream* stream = new TqFileLogStream();
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    ASSERT_EQ(Put(stream, before), 0);
    ASSERT_TRUE(WriterEnded());
    ASSERT_EQ(Put(stream, after), 0);
    HANDLE left = CreateFileW(Widen(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(left, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(ReleasedInTime(stream));
    CloseHandle(left);
    EXPECT_EQ(ReadFileBytes(log), before + after);
}

} // namespace
