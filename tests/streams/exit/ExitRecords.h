#pragma once

#include <stdio.h>
#include <string>

// The records that the exit helper writes and the test expects, numbered so that a gap,
// a repeat or a reordering shows. Lengths vary so that drains end at any byte.
inline std::string ExitRecord(int i)
{
    char text[128];
    snprintf(text, sizeof(text), "exit record %06d %.*s\r\n", i, (i * 7) % 61,
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return text;
}
