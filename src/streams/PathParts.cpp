/*
 * Measures text and path parts byte by byte; the stem search stops at the folder part, so a dot in
 * a folder name starts no extension.
 */
#include "streams/PathParts.h"

size_t BoundedLength(const char* text, size_t limit)
{
    size_t length = 0;
    // The limit is tested first, so text[limit] is never read.
    while (length < limit && text[length] != '\0')
        ++length;
    return length;
}

size_t FolderPartLength(const char* path, size_t length)
{
    for (size_t i = length; i > 0; --i) {
        char c = path[i - 1];
        if (c == '\\' || c == '/' || c == ':')
            return i;
    }
    return 0;
}

size_t StemLength(const char* path, size_t length)
{
    size_t folder = FolderPartLength(path, length);
    for (size_t i = length; i > folder; --i) {
        if (path[i - 1] == '.')
            return i - 1;
    }
    return length;
}
