#pragma once

#include <stdio.h>
#include <string.h>

// The records of the end-of-life hosts. The log writes a record as "DEBUG: " + body +
// "\r\n"; the hosts' own streams are given those same bytes.
const unsigned long kRecordFrame = 9;

// The body of a record exactly recordBytes long as written (at least the tag, the number
// and the frame), so that a test knows to the byte how full a channel is. room: the size
// of body.
inline void SizedRecordBody(const char* tag, int n, unsigned long recordBytes, char* body, size_t room)
{
    int head = snprintf(body, room, "%s %04d ", tag, n);
    size_t length = recordBytes > kRecordFrame ? recordBytes - kRecordFrame : 0;
    if (length >= room)
        length = room - 1;
    for (size_t at = head > 0 ? static_cast<size_t>(head) : 0; at < length; ++at)
        body[at] = static_cast<char>('a' + at % 26);
    body[length] = '\0';
}

// The record of one FreeLibrary cycle in one log.
inline void CycleRecordBody(int cycle, int log, char* body, size_t room)
{
    snprintf(body, room, "cycle %d log %d", cycle, log);
}

// The whole record as it is in the file.
inline void FrameRecord(const char* body, char* record, size_t room)
{
    snprintf(record, room, "DEBUG: %s\r\n", body);
}
