// A writer thread that ends in the middle of a drain, as Windows ends it at process
// exit: the stream's destruction must still put every accepted byte into the file,
// once, although the thread left its locks held and perhaps the file open.
#include "streams/TqFileLogStream.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const DWORD kDeadlineMs = 30000;

struct Ending {
    TqFileLogStream::CopyPoint point;
    HANDLE reached;
};

void EndThreadAt(TqFileLogStream::CopyPoint point, void* context)
{
    Ending* ending = static_cast<Ending*>(context);
    if (point != ending->point)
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
    TqFileLogStream::CopyPoint point;
};

void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.title;
}

class WriterEndsMidCopy : public ::testing::TestWithParam<LossCase> {};

TEST_P(WriterEndsMidCopy, DestructionWritesEveryByteOnce)
{
    TempFolder folder;
    std::string log = folder / "app.log";
    // Over 1,000 bytes each, so the drain at destruction copies in several pieces and
    // what is already in the file spans more than one of them.
    std::string before = Records(0, 60);
    std::string after = Records(60, 300);

    Ending ending{GetParam().point, CreateEventW(NULL, TRUE, FALSE, NULL)};
    TqFileLogStream* stream = new TqFileLogStream();
    stream->SetCopyProbe(EndThreadAt, &ending);
    ASSERT_EQ(stream->Open(log.c_str(), LOGOPEN_ASYNC), 0);
    ASSERT_EQ(stream->Write(before.data(), static_cast<unsigned long>(before.size())), 0);
    ASSERT_EQ(WaitForSingleObject(ending.reached, kDeadlineMs), WAIT_OBJECT_0);
    // Accepted while nobody drains.
    ASSERT_EQ(stream->Write(after.data(), static_cast<unsigned long>(after.size())), 0);

    ASSERT_TRUE(RunWithDeadline([&] { stream->Release(); }, kDeadlineMs));
    CloseHandle(ending.reached);

    EXPECT_EQ(ReadFileBytes(log), before + after);
}

INSTANTIATE_TEST_SUITE_P(
    Points, WriterEndsMidCopy,
    ::testing::Values(LossCase{"BeforeTheFileWrite", TqFileLogStream::kBeforeFileWrite},
                      LossCase{"AfterTheFileWrite", TqFileLogStream::kAfterFileWrite},
                      LossCase{"BeforeThePipeRead", TqFileLogStream::kBeforePipeRead},
                      LossCase{"AfterThePipeRead", TqFileLogStream::kAfterPipeRead},
                      LossCase{"WithTheFileStillOpen", TqFileLogStream::kAfterCopy}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.title); });

} // namespace
