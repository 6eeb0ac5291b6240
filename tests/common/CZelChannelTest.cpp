#include "common/CZelChannel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

const DWORD kDeadlineMs = 10000;

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

bool Put(CZelChannel& channel, const std::string& bytes)
{
    unsigned long written = 0;
    bool ok = channel.Write(bytes.data(), static_cast<unsigned long>(bytes.size()), &written);
    EXPECT_EQ(written, ok ? bytes.size() : written);
    return ok;
}

std::string ReadAll(CZelChannel& channel)
{
    std::string out(channel.Pending(), '\0');
    unsigned long got = channel.Read(&out[0], static_cast<unsigned long>(out.size()));
    out.resize(got);
    return out;
}

// Polls until the condition holds or the deadline passes; a hang fails instead of blocking.
template <typename Condition>
bool WaitFor(Condition condition)
{
    for (DWORD waited = 0; waited < kDeadlineMs; waited += 5) {
        if (condition())
            return true;
        Sleep(5);
    }
    return condition();
}

// A writer on its own thread, so a write that waits for room can be watched.
struct BackgroundWrite {
    CZelChannel* channel;
    std::string bytes;
    std::atomic<bool> done{false};
    std::atomic<bool> result{false};
    HANDLE thread = NULL;

    BackgroundWrite(CZelChannel& c, std::string b) : channel(&c), bytes(std::move(b))
    {
        thread = CreateThread(NULL, 0, Run, this, 0, NULL);
    }
    ~BackgroundWrite()
    {
        if (thread) {
            WaitForSingleObject(thread, kDeadlineMs);
            CloseHandle(thread);
        }
    }
    static DWORD WINAPI Run(LPVOID self)
    {
        BackgroundWrite* w = static_cast<BackgroundWrite*>(self);
        unsigned long written = 0;
        w->result = w->channel->Write(w->bytes.data(), static_cast<unsigned long>(w->bytes.size()), &written);
        w->done = true;
        return 0;
    }
};

} // namespace

TEST(ChannelTest, AWriteThatFitsGoesInAtOnceWithNoReader)
{
    // The capture's use: everything up to the capacity is taken without waiting.
    CZelChannel channel(99999);
    std::string big = Pattern(99998, 1);
    EXPECT_TRUE(Put(channel, big));
    EXPECT_TRUE(Put(channel, "x"));
    EXPECT_TRUE(Put(channel, ""));
    EXPECT_EQ(channel.Pending(), 99999u);

    std::string head(10, '\0');
    EXPECT_EQ(channel.Peek(&head[0], 10), 10u);
    EXPECT_EQ(head, big.substr(0, 10));
    EXPECT_EQ(channel.Pending(), 99999u) << "a peek takes nothing";
    EXPECT_EQ(ReadAll(channel), big + "x");
}

TEST(ChannelTest, BytesComeOutInOrderAcrossTheWrapOfTheBuffer)
{
    CZelChannel channel(100);
    std::string expected, seen;
    // Uneven writes and reads move the positions round the buffer many times.
    for (unsigned round = 0; round < 50; ++round) {
        std::string piece = Pattern(37 + round % 13, round);
        ASSERT_TRUE(Put(channel, piece));
        expected += piece;
        // Uneven reads, but enough of them that the writer never has to wait.
        unsigned long want = 23 + round % 29;
        unsigned long pending = channel.Pending();
        if (pending > 40 && pending - 40 > want)
            want = pending - 40;
        char buffer[64];
        unsigned long got = channel.Read(buffer, want);
        seen.append(buffer, got);
        EXPECT_EQ(channel.Pending(), expected.size() - seen.size());
    }
    seen += ReadAll(channel);
    EXPECT_EQ(seen, expected);
    char byte;
    EXPECT_EQ(channel.Read(&byte, 1), 0u) << "an empty channel gives nothing and does not wait";
}

TEST(ChannelTest, WriterLargerThanTheCapacityWaitsUntilTheReaderMakesRoom)
{
    CZelChannel channel(20480);
    std::string bytes = Pattern(30000, 3);
    BackgroundWrite writer(channel, bytes);

    ASSERT_TRUE(WaitFor([&] { return channel.Pending() == 20480; }));
    // Full and nobody reads: the rest of the write cannot have gone in.
    EXPECT_FALSE(writer.done.load());

    std::string seen;
    ASSERT_TRUE(WaitFor([&] {
        seen += ReadAll(channel);
        return writer.done.load();
    }));
    EXPECT_TRUE(writer.result.load());
    seen += ReadAll(channel);
    EXPECT_EQ(seen, bytes);
}

TEST(ChannelTest, WritersWaitingForRoomDoNotInterleave)
{
    CZelChannel channel(64);
    std::string first(500, 'a'), second(500, 'b');
    BackgroundWrite one(channel, first);
    BackgroundWrite two(channel, second);
    std::string seen;
    ASSERT_TRUE(WaitFor([&] {
        seen += ReadAll(channel);
        return one.done.load() && two.done.load() && channel.Pending() == 0;
    }));
    EXPECT_TRUE(seen == first + second || seen == second + first) << seen;
}

TEST(ChannelTest, BytesStayReadableAfterTheWriteEndIsClosed)
{
    CZelChannel channel(20480);
    ASSERT_TRUE(Put(channel, "kept"));
    channel.CloseWrite();
    EXPECT_FALSE(Put(channel, "late"));
    EXPECT_EQ(channel.Pending(), 4u);
    EXPECT_EQ(ReadAll(channel), "kept");
}

TEST(ChannelTest, ClosingTheReadEndReleasesAWaitingWriter)
{
    CZelChannel channel(16);
    BackgroundWrite writer(channel, Pattern(40, 4));
    ASSERT_TRUE(WaitFor([&] { return channel.Pending() == 16; }));
    channel.CloseRead();
    ASSERT_TRUE(WaitFor([&] { return writer.done.load(); }));
    EXPECT_FALSE(writer.result.load());
}

TEST(ChannelTest, AReaderDrainsWhatAnEndedWriterPublishedWithoutWaitingForItsLocks)
{
    // A writer ended while it waits for room still owns the writers' lock, as a thread
    // ended by ExitProcess may. The drain that follows must neither wait for that lock
    // nor lose or tear the bytes published before the end.
    CZelChannel channel(1000);
    std::string bytes = Pattern(2500, 5);
    BackgroundWrite writer(channel, bytes);
    ASSERT_TRUE(WaitFor([&] { return channel.Pending() == 1000; }));
    ASSERT_TRUE(TerminateThread(writer.thread, 1));
    ASSERT_EQ(WaitForSingleObject(writer.thread, kDeadlineMs), WAIT_OBJECT_0);

    std::string seen;
    ASSERT_TRUE(RunWithDeadline([&] { seen = ReadAll(channel); }, kDeadlineMs));
    EXPECT_EQ(seen, bytes.substr(0, 1000));
    EXPECT_EQ(channel.Pending(), 0u);
}
