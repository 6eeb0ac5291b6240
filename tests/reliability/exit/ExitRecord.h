#pragma once

#include <stdio.h>

#include <string>

// The body of thread t's record n in the exit tests, numbered so that a gap, a repeat or a
// reordering shows; lengths vary so that drains end at any byte. The log writes it as
// "DEBUG: " + body + "\r\n".
inline void ExitRecordBody(int thread, int n, char* text, size_t size)
{
    snprintf(text, size, "t%d n%d %.*s", thread, n, (n * 7) % 61,
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

// Thread t's record n as the log writes it.
inline std::string ExitRecordText(int thread, int n)
{
    char body[160];
    ExitRecordBody(thread, n, body, sizeof(body));
    return std::string("DEBUG: ") + body + "\r\n";
}
