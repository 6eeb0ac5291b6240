#include "common/CZelChannel.h"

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
        w->result = w->channel->Write(w->bytes.data(), static_cast<unsigned long>(w->bytes.size()));
        w->done = true;
        return 0;
    }
};

} // namespace

TEST(ChannelTest, RefusingChannelTakesWritesUpToItsCapacityAndNoMore)
{
    // The capture's rule: a write that does not fit whole is refused and stores nothing.
    CZelChannel channel(99999, CZelChannel::kRefuseWhole);
    ASSERT_TRUE(channel.IsValid());
    std::string big = Pattern(99998, 1);
    EXPECT_TRUE(channel.Write(big.data(), 99998));
    EXPECT_TRUE(channel.Write("x", 1));
    EXPECT_EQ(channel.Pending(), 99999u);
    EXPECT_FALSE(channel.Write("y", 1));
    EXPECT_TRUE(channel.Write("", 0));
    EXPECT_EQ(ReadAll(channel), big + "x");

    std::string tooBig = Pattern(100000, 2);
    EXPECT_FALSE(channel.Write(tooBig.data(), 100000));
    EXPECT_EQ(channel.Pending(), 0u);
}

TEST(ChannelTest, BytesComeOutInOrderAcrossTheWrapOfTheBuffer)
{
    CZelChannel channel(100, CZelChannel::kWaitForRoom);
    std::string expected, seen;
    // Uneven writes and reads move the positions round the buffer many times.
    for (unsigned round = 0; round < 50; ++round) {
        std::string piece = Pattern(37 + round % 13, round);
        ASSERT_TRUE(channel.Write(piece.data(), static_cast<unsigned long>(piece.size())));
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
    CZelChannel channel(20480, CZelChannel::kWaitForRoom);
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
    CZelChannel channel(64, CZelChannel::kWaitForRoom);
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
    CZelChannel channel(20480, CZelChannel::kWaitForRoom);
    ASSERT_TRUE(channel.Write("kept", 4));
    channel.CloseWrite();
    EXPECT_FALSE(channel.Write("late", 4));
    EXPECT_EQ(channel.Pending(), 4u);
    EXPECT_EQ(ReadAll(channel), "kept");
}

TEST(ChannelTest, ClosingTheReadEndReleasesAWaitingWriter)
{
    CZelChannel channel(16, CZelChannel::kWaitForRoom);
    BackgroundWrite writer(channel, Pattern(40, 4));
    ASSERT_TRUE(WaitFor([&] { return channel.Pending() == 16; }));
    channel.CloseRead();
    ASSERT_TRUE(WaitFor([&] { return writer.done.load(); }));
    EXPECT_FALSE(writer.result.load());
}

TEST(ChannelTest, SalvageTakesWhatAKilledWriterPublishedWithoutItsLocks)
{
    // A writer killed while it waits for room still owns the writers' lock, as a thread
    // ended by ExitProcess may. The exit-time drain must neither wait for that lock nor
    // lose or tear the bytes published before the kill.
    CZelChannel channel(1000, CZelChannel::kWaitForRoom);
    std::string bytes = Pattern(2500, 5);
    BackgroundWrite writer(channel, bytes);
    ASSERT_TRUE(WaitFor([&] { return channel.Pending() == 1000; }));
    ASSERT_TRUE(TerminateThread(writer.thread, 1));
    ASSERT_EQ(WaitForSingleObject(writer.thread, kDeadlineMs), WAIT_OBJECT_0);

    std::vector<char> out(2500);
    unsigned long got = channel.SalvagePending(out.data(), 2500);
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(std::string(out.data(), got), bytes.substr(0, 1000));
    EXPECT_EQ(channel.Pending(), 0u);
}

TEST(ChannelTest, ChannelWithoutBufferFailsEveryOperation)
{
    CZelChannel channel(0, CZelChannel::kWaitForRoom);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(channel.Write("x", 1));
    EXPECT_EQ(channel.Pending(), 0u);
    char byte;
    EXPECT_EQ(channel.Read(&byte, 1), 0u);
}
