/*
 * Calls the record, capture and indentation methods of CZelLogNull through IZelLog, with valid and
 * with null arguments, and expects 0 each time.
 */
#include "log/CZelLogNull.h"

#include <gtest/gtest.h>

namespace {

TEST(NullLog, AcceptsEveryCallAndDoesNothing)
{
    IZelLog* log = new CZelLogNull();
    // Nothing is checked: a null format and a level that no mask has still give 0.
    EXPECT_EQ(log->Log(LOGLEVEL_ERROR, "x %d", 1), 0);
    EXPECT_EQ(log->Log(0, nullptr), 0);
    EXPECT_EQ(log->LogWithSource(LOGLEVEL_DEBUG, "a\\b.cpp", 7, "y"), 0);
    EXPECT_EQ(log->LogTimed(LOGLEVEL_TIMING, nullptr), 0);
    EXPECT_EQ(log->LogTimedWithSource(LOGLEVEL_FREETEXT, nullptr, 0, nullptr), 0);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, 0, nullptr, 5, true), 0);
    EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, 1234, "ab", 2, false), 0);

    // BeginBinary reports success without storing a handle, so the caller's variable keeps its old
    // value.
    ZelCaptureHandle handle = 0xABCD;
    EXPECT_EQ(log->BeginBinary("cap", LOGDUMP_HEX, &handle), 0);
    EXPECT_EQ(handle, 0xABCDUL);
    EXPECT_EQ(log->BeginBinary(nullptr, 0, nullptr), 0);
    EXPECT_EQ(log->EndBinary(handle), 0);
    EXPECT_EQ(log->EndBinary(0), 0);

    // No depth is kept: the call after Indent(5) still gives 0 as the old one.
    EXPECT_EQ(log->Indent(5), 0);
    EXPECT_EQ(log->Indent(0), 0);
    EXPECT_EQ(log->Indent(-3), 0);
    log->Release();
}

} // namespace
