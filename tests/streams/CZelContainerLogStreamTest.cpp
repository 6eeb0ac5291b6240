/*
 * Checks how the container stream passes calls on to its members, using recording streams that
 * write each call they receive into one shared journal. The order of the journal's entries is the
 * main evidence: it shows which members were reached, in what sequence, and where a failure
 * stopped the round. Tests clear the journal after setting up when only the later calls matter.
 * The container takes over the streams added to it, and releasing it closes and then releases
 * them.
 */
#include "streams/CZelContainerLogStream.h"

#include "support/RecordingStream.h"

#include <gtest/gtest.h>

namespace {

using Journal = std::vector<std::string>;

class ContainerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that releases the container itself must set the pointer to null, or it would be
        // released a second time here.
        if (container)
            container->Release();
    }

    // The returned pointer is only borrowed: the container releases the stream when it is
    // destroyed, so the tests never release it and must not use it after that. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    RecordingStream* Add(unsigned long mask, const std::string& name)
    {
        RecordingStream* s = new RecordingStream(mask, &journal, name);
        EXPECT_EQ(container->AddStream(s), 0);
        return s;
    }

    Journal journal;
    CZelContainerLogStream* container = new CZelContainerLogStream();
};

TEST_F(ContainerTest, EmptyContainerSucceedsAtEverything)
{
    EXPECT_EQ(container->GetOutputMask(), 0UL);
    EXPECT_EQ(container->Open("x.log", LOGOPEN_ASYNC), 0);
    EXPECT_EQ(container->Write("abc", 3), 0);
    EXPECT_EQ(container->Flush(), 0);
    EXPECT_EQ(container->Close(), 0);
}

TEST_F(ContainerTest, NullStreamIsRefused)
{
    EXPECT_EQ(container->AddStream(nullptr), ZELLOG_E_POINTER);
    EXPECT_EQ(container->GetOutputMask(), 0UL);
}

TEST_F(ContainerTest, SameStreamTwiceIsOneEntry)
{
    RecordingStream* s = Add(LOGOUTPUT_WIN32DEBUG, "a");
    EXPECT_EQ(container->AddStream(s), 0);
    EXPECT_EQ(container->GetOutputMask(), LOGOUTPUT_WIN32DEBUG);
    journal.clear();
    // The mask would look the same with the stream entered twice; a single Write in the journal
    // proves there is one entry.
    container->Write("q", 1);
    EXPECT_EQ(journal, Journal({"a.Write"}));
}

TEST_F(ContainerTest, PassesEachCallOnFirstAddedFirstWithTheSameArguments)
{
    RecordingStream* a = Add(LOGOUTPUT_FILE, "a");
    RecordingStream* b = Add(LOGOUTPUT_WIN32DEBUG, "b");
    EXPECT_EQ(container->GetOutputMask(), 0x03UL);
    journal.clear();

    EXPECT_EQ(container->Open("C:\\logs\\x.log", 0x06), 0);
    EXPECT_EQ(container->Write("hello", 5), 0);
    EXPECT_EQ(container->Flush(), 0);
    EXPECT_EQ(container->Close(), 0);
    EXPECT_EQ(journal, Journal({"a.Open", "b.Open", "a.Write", "b.Write", "a.Flush", "b.Flush", "a.Close",
                                "b.Close"}));
    for (RecordingStream* s : {a, b}) {
        EXPECT_EQ(s->openPath, "C:\\logs\\x.log");
        EXPECT_EQ(s->openFlags, 0x06UL);
        EXPECT_EQ(s->writes, std::vector<std::string>({"hello"}));
    }
}

TEST_F(ContainerTest, StopsAtTheFirstFailureAndReturnsIt)
{
    RecordingStream* a = Add(LOGOUTPUT_FILE, "a");
    RecordingStream* b = Add(LOGOUTPUT_WIN32DEBUG, "b");
    const ZelStatus failure = static_cast<ZelStatus>(0x80001234UL);
    // Each call gets a different failure status, so a container that answered with one fixed code
    // would not pass.
    a->failOnWrite = 1;
    a->failStatus = failure;
    a->openStatus = ZELLOG_E_FAIL;
    a->flushStatus = ZELLOG_E_POINTER;
    journal.clear();

    // Write comes before Open on purpose or not, it still reaches the first member: the container
    // does not insist on having been opened.
    EXPECT_EQ(container->Write("x", 1), failure);
    EXPECT_EQ(container->Open("p", 0), ZELLOG_E_FAIL);
    EXPECT_EQ(container->Flush(), ZELLOG_E_POINTER);
    EXPECT_EQ(journal, Journal({"a.Write", "a.Open", "a.Flush"}));
    EXPECT_TRUE(b->writes.empty());
}

TEST_F(ContainerTest, ReturnsTheLastMembersStatus)
{
    RecordingStream* a = Add(LOGOUTPUT_FILE, "a");
    RecordingStream* b = Add(LOGOUTPUT_WIN32DEBUG, "b");
    // Streams of this library return no positive status; a positive one shows which member answered.
    a->closeStatus = 5;
    b->closeStatus = 7;
    // Getting 7 also shows that a's positive 5 did not stop the round: only negative statuses
    // count as failures.
    EXPECT_EQ(container->Close(), 7);
}

TEST_F(ContainerTest, DestructionClosesEveryMemberBeforeReleasingAnyFirstAddedFirst)
{
    Add(LOGOUTPUT_FILE, "a")->closeStatus = ZELLOG_E_FAIL; // a failing close stops the fan-out only
    Add(LOGOUTPUT_WIN32DEBUG, "b");
    Add(0, "c");
    journal.clear();
    container->Release();
    container = nullptr;
    // b and c are released without being closed, because the closing round ends at a's failure
    // while the releasing round still reaches all three.
    EXPECT_EQ(journal, Journal({"a.Close", "a.Release", "b.Release", "c.Release"}));
}

TEST_F(ContainerTest, DestructionClosesAllMembersWhenAllSucceed)
{
    Add(LOGOUTPUT_FILE, "a");
    Add(LOGOUTPUT_WIN32DEBUG, "b");
    journal.clear();
    container->Release();
    container = nullptr;
    EXPECT_EQ(journal, Journal({"a.Close", "b.Close", "a.Release", "b.Release"}));
}

} // namespace

// Unlike Write or Close, EndRecord goes on past a failing member, so c still ends its record, and
// a's failure is returned afterwards. The plain stream b takes no brackets and so leaves no entry.
TEST_F(ContainerTest, RecordBracketsReachOnlyGatheringMembersAndAllOfThemEnd)
{
    BatchingRecordingStream* a = new BatchingRecordingStream(LOGOUTPUT_FILE, &journal, "a");
    ASSERT_EQ(container->AddStream(a), 0);
    Add(LOGOUTPUT_WIN32DEBUG, "b");
    BatchingRecordingStream* c = new BatchingRecordingStream(LOGOUTPUT_FILE, &journal, "c");
    ASSERT_EQ(container->AddStream(c), 0);
    a->endStatus = ZELLOG_E_FAIL;

    container->BeginRecord();
    EXPECT_EQ(container->EndRecord(), ZELLOG_E_FAIL) << "the first member's failure is the result";
    EXPECT_EQ(journal, Journal({"a.BeginRecord", "c.BeginRecord", "a.EndRecord", "c.EndRecord"}))
        << "a failing member does not keep the others from handing on their record";
}
