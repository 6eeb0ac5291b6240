#include "common/CZelChannel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const DWORD kDeadlineMs = 10000;

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Neighbouring bytes differ by 31 modulo 256, so lost or swapped bytes show up: seed 7 gives
    // 7, 38, 69. The sequence repeats after 256 bytes.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

bool Put(CZelChannel& channel, const std::string& bytes)
{
    return channel.Append(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

std::string TakeAll(CZelChannel& channel)
{
    std::string out(channel.Pending(), '\0');
    unsigned long got = channel.CopyOut(&out[0], static_cast<unsigned long>(out.size()));
    channel.Consume(got);
    // Trims the string to what was really copied; an empty channel yields an empty string.
    out.resize(got);
    return out;
}

} // namespace

TEST(ChannelTest, AnAppendGoesInWholeOrNotAtAll)
{
    // The capture's use: everything up to the capacity is taken at once.
    CZelChannel channel(99999);
    std::string big = Pattern(99998, 1);
    EXPECT_TRUE(Put(channel, big));
    EXPECT_FALSE(Put(channel, "xy")) << "two bytes do not fit in one";
    EXPECT_EQ(channel.Pending(), 99998u) << "and none of them went in";
    EXPECT_TRUE(Put(channel, "x"));
    // An empty append succeeds even on a full channel, since it needs no room.
    EXPECT_TRUE(Put(channel, ""));
    EXPECT_EQ(channel.Room(), 0u);

    std::string head(10, '\0');
    EXPECT_EQ(channel.CopyOut(&head[0], 10), 10u);
    EXPECT_EQ(head, big.substr(0, 10));
    EXPECT_EQ(channel.Pending(), 99999u) << "copying out takes nothing";
    EXPECT_EQ(TakeAll(channel), big + "x");
    EXPECT_EQ(channel.ReadPosition(), 99999u);
}

TEST(ChannelTest, BytesComeOutInOrderAcrossTheWrapOfTheRing)
{
    CZelChannel channel(100);
    std::string expected, seen;
    // Uneven appends and takes move the positions round the ring many times.
    for (unsigned round = 0; round < 200; ++round) {
        std::string piece = Pattern(17 + round % 13, round);
        ASSERT_TRUE(Put(channel, piece)) << round;
        expected += piece;
        // Uneven takes, but enough of them that the next piece always fits.
        char buffer[100];
        unsigned long want = 11 + round % 29;
        // At most 60 bytes stay behind, and the longest piece is 29, so the next append meets at
        // most 89 of 100. With 85 pending and want at 11, want becomes 25.
        if (channel.Pending() > 60 && channel.Pending() - 60 > want)
            want = channel.Pending() - 60;
        unsigned long got = channel.CopyOut(buffer, want);
        channel.Consume(got);
        seen.append(buffer, got);
        EXPECT_EQ(channel.Pending(), expected.size() - seen.size());
        // The read position is a running total of consumed bytes, not an offset in the ring, so it
        // grows far past the capacity.
        EXPECT_EQ(channel.ReadPosition(), seen.size());
    }
    seen += TakeAll(channel);
    EXPECT_EQ(seen, expected);
    char byte;
    EXPECT_EQ(channel.CopyOut(&byte, 1), 0u) << "an empty channel gives nothing";
}

// The drain writes from the ring itself: what it is given runs to the ring's end at most,
// and the rest follows from the ring's start.
TEST(ChannelTest, TheOldestBytesInPlaceStopAtTheEndOfTheRing)
{
    CZelChannel channel(100);
    ASSERT_TRUE(Put(channel, Pattern(70, 1)));
    channel.Consume(70);
    std::string wrapped = Pattern(60, 2);
    ASSERT_TRUE(Put(channel, wrapped));
    unsigned long count = 0;
    const unsigned char* first = channel.Oldest(1000, &count);
    ASSERT_EQ(count, 30u) << "up to the ring's end";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), count), wrapped.substr(0, 30));
    EXPECT_EQ(channel.Pending(), 60u) << "nothing taken";
    channel.Consume(count);
    const unsigned char* rest = channel.Oldest(20, &count);
    ASSERT_EQ(count, 20u) << "no more than asked for";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest), count), wrapped.substr(30, 20));
    channel.Consume(count + 10);
    channel.Oldest(1000, &count);
    EXPECT_EQ(count, 0u) << "an empty channel gives nothing";
}

// One producer and one consumer on their own threads, with no lock between them: every
// byte arrives once, in order, and never before it was wholly written.
TEST(ChannelTest, AProducerAndAConsumerNeedNoLock)
{
    CZelChannel channel(1000);
    const size_t kTotal = 2000000;
    std::string expected = Pattern(kTotal, 7);
    std::string seen;
    // A lost byte would keep the consumer looping for ever, hence the deadline.
    ASSERT_TRUE(RunWithDeadline(
        [&] {
            std::thread consumer([&] {
                char buffer[333];
                while (seen.size() < kTotal) {
                    unsigned long got = channel.CopyOut(buffer, sizeof(buffer));
                    seen.append(buffer, got);
                    channel.Consume(got);
                }
            });
            size_t at = 0;
            while (at < kTotal) {
                // Pieces run from 1 to 400 bytes, below the capacity, so each fits once the
                // consumer catches up. From 0 the sizes go 1, 14, 196.
                size_t piece = 1 + (at * 13) % 400;
                if (piece > kTotal - at)
                    piece = kTotal - at;
                // A refused append leaves the position alone, so the same piece is tried again.
                if (channel.Append(expected.data() + at, static_cast<unsigned long>(piece)))
                    at += piece;
            }
            // Only the consumer touches the collected bytes until this join; the comparison comes
            // after it.
            consumer.join();
        },
        30000));
    EXPECT_TRUE(seen == expected);
}
