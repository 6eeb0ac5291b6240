#pragma once

#include <stddef.h>

// The prefix text of a record, chosen by its exact level value.
struct LevelPrefix {
    const char* text;
    size_t length;
};

LevelPrefix GetLevelPrefix(unsigned long level);
