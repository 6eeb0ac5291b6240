// A writer thread that ends in the middle of a drain, as Windows ends it at process exit:
// the drain that follows, taking none of the locks the thread left held, must still put
// every accepted byte into the file once, a large record's among them.
#include "streams/TqFileLogStream.h"

#include "seams/SeamControl.h"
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

struct LossCase {
    const char* title;
    Seams::Point point;
    unsigned long flags;
};

void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.title;
}

class WriterEndsMidCopyBase : public ::testing::Test {
protected:
    void TearDown() override { SeamControl::SetHandler(nullptr, nullptr); }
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

    Ending ending{GetParam().point, CreateEventW(NULL, TRUE, FALSE, NULL)};
    SeamControl::SetHandler(EndThreadAt, &ending);
    TqFileLogStream* stream = new TqFileLogStream();
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC | GetParam().flags), 0);
    ASSERT_EQ(stream->Write(before.data(), static_cast<unsigned long>(before.size())), 0);
    ASSERT_EQ(WaitForSingleObject(ending.reached, kDeadlineMs), WAIT_OBJECT_0);
    // Accepted while nobody drains.
    ASSERT_EQ(stream->Write(after.data(), static_cast<unsigned long>(after.size())), 0);

    ASSERT_TRUE(RunWithDeadline([&] { stream->Release(); }, kDeadlineMs));
    SeamControl::SetHandler(nullptr, nullptr);
    CloseHandle(ending.reached);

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
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.title); });

// The same with a record larger than the channel waiting beside it: ended in its write,
// after it and before it was given up, its record is in the file once, between the records
// around it.
class WriterEndsMidLargeRecord : public WriterEndsMidCopyBase, public ::testing::WithParamInterface<LossCase> {};

TEST_P(WriterEndsMidLargeRecord, ItIsWrittenOnceInItsPlace)
{
    TempFolder folder;
    std::string log = folder / "app.log";
    std::string before = Records(0, 60);
    std::string large = Records(60, 1000);
    std::string after = Records(1060, 40);
    ASSERT_GT(large.size(), 20480u);

    TqFileLogStream* stream = new TqFileLogStream();
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    ASSERT_EQ(stream->Write(before.data(), static_cast<unsigned long>(before.size())), 0);
    ASSERT_EQ(stream->Flush(), 0);
    Ending ending{GetParam().point, CreateEventW(NULL, TRUE, FALSE, NULL)};
    SeamControl::SetHandler(EndThreadAt, &ending);
    ASSERT_EQ(stream->Write(large.data(), static_cast<unsigned long>(large.size())), 0);
    ASSERT_EQ(WaitForSingleObject(ending.reached, kDeadlineMs), WAIT_OBJECT_0);
    ASSERT_EQ(stream->Write(after.data(), static_cast<unsigned long>(after.size())), 0);

    ASSERT_TRUE(RunWithDeadline([&] { stream->Release(); }, kDeadlineMs));
    SeamControl::SetHandler(nullptr, nullptr);
    CloseHandle(ending.reached);
    EXPECT_TRUE(ReadFileBytes(log) == before + large + after);
}

INSTANTIATE_TEST_SUITE_P(Points, WriterEndsMidLargeRecord,
                         ::testing::Values(LossCase{"AfterTheOpening", Seams::kAfterFileOpen, 0},
                                           LossCase{"BeforeItsWrite", Seams::kBeforeFileWrite, 0},
                                           LossCase{"AfterItsWrite", Seams::kAfterFileWrite, 0},
                                           LossCase{"WrittenAndNotYetGivenUp", Seams::kAfterConsume, 0},
                                           LossCase{"WithTheFileStillOpen", Seams::kBeforeFileClose, 0}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.title); });

// Under Wine the system stores a new handle after its call to the server returns, so a
// writer ended in between leaves a handle that nobody holds, refusing every new opening.
// Here the test opens it itself, as such a writer would have.
TEST_F(WriterEndsMidCopyBase, AHandleTheWriterGotButNeverKeptIsFoundAndUsed)
{
    TempFolder folder;
    std::string log = folder / "app.log";
    std::string before = Records(0, 60);
    std::string after = Records(60, 100);

    Ending ending{Seams::kAfterFileClose, CreateEventW(NULL, TRUE, FALSE, NULL)};
    SeamControl::SetHandler(EndThreadAt, &ending);
    TqFileLogStream* stream = new TqFileLogStream();
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    ASSERT_EQ(stream->Write(before.data(), static_cast<unsigned long>(before.size())), 0);
    ASSERT_EQ(WaitForSingleObject(ending.reached, kDeadlineMs), WAIT_OBJECT_0);
    ASSERT_EQ(stream->Write(after.data(), static_cast<unsigned long>(after.size())), 0);
    HANDLE left = CreateFileW(Widen(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(left, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(RunWithDeadline([&] { stream->Release(); }, kDeadlineMs));
    SeamControl::SetHandler(nullptr, nullptr);
    CloseHandle(left);
    CloseHandle(ending.reached);
    EXPECT_EQ(ReadFileBytes(log), before + after);
}

} // namespace
