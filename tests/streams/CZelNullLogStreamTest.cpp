/*
 * Checks that the null stream answers 0 to each call, even a Write of ten bytes from a null
 * pointer, and that Open does not create the path's folder.
 */
#include "streams/CZelNullLogStream.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(NullStream, AcceptsEverythingAndCreatesNothing)
{
    TempFolder folder;
    IZelLogStream* stream = new CZelNullLogStream();
    EXPECT_EQ(stream->GetOutputMask(), 0UL);
    EXPECT_EQ(stream->Open((folder / "sub\\x.log").c_str(), LOGOPEN_APPEND), 0);
    EXPECT_FALSE(FileExists(folder / "sub"));
    EXPECT_EQ(stream->Write("abc", 3), 0);
    EXPECT_EQ(stream->Write(nullptr, 10), 0);
    EXPECT_EQ(stream->Flush(), 0);
    EXPECT_EQ(stream->Close(), 0);
    stream->Release();
}

} // namespace
