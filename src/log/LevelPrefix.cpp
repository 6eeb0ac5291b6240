#include "log/LevelPrefix.h"

#include "common/HotPath.h"

namespace {

const LevelPrefix kPrefixes[] = {
    {"ERROR: ", 7}, {"DEBUG: ", 7}, {"BINARY: ", 8}, {"ENTRY_EXIT: ", 12},
    {"TIMING: ", 8}, {"", 0},       {"UNKNOWN: ", 9},
};
const unsigned char kUnknown = 6;

// Indexed by level - 1 for levels 1 to 32; single bits have their own text.
const unsigned char kTable[32] = {
    0, 1, 6, 2, 6, 6, 6, 3, 6, 6, 6, 6, 6, 6, 6, 4,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5,
};

} // namespace

ZEL_HOT LevelPrefix GetLevelPrefix(unsigned long level)
{
    if (level < 1 || level > 32)
        return kPrefixes[kUnknown];
    return kPrefixes[kTable[level - 1]];
}
