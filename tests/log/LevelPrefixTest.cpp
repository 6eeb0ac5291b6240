/*
 * Checks GetLevelPrefix against a table of its own, comparing both the text and the stated length
 * for each level value.
 */
#include "log/LevelPrefix.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

const char* Expected(unsigned long level)
{
    switch (level) {
    case 0x01: return "ERROR: ";
    case 0x02: return "DEBUG: ";
    case 0x04: return "BINARY: ";
    case 0x08: return "ENTRY_EXIT: ";
    case 0x10: return "TIMING: ";
    case 0x20: return "";
    default: return "UNKNOWN: ";
    }
}

TEST(LevelPrefix, ChosenByTheExactValue)
{
    std::vector<unsigned long> levels;
    // The range runs through every mix of the six low bits, so a combined value such as 0x03 must
    // give "UNKNOWN: " and not the prefix of one of its bits.
    for (unsigned long level = 0; level <= 0x41; ++level)
        levels.push_back(level);
    for (unsigned long large : {0x80UL, 0x100UL, 0x7FFFFFFFUL, 0x80000000UL, 0xFFFFFFFFUL})
        levels.push_back(large);
    for (unsigned long level : levels) {
        LevelPrefix prefix = GetLevelPrefix(level);
        EXPECT_STREQ(prefix.text, Expected(level)) << "level " << level;
        EXPECT_EQ(prefix.length, strlen(Expected(level))) << "level " << level;
    }
}

} // namespace
