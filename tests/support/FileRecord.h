#pragma once

#include <stdio.h>

#include <string>

// The records that the file tests' host (reliability/files/FilesHost.cpp) writes, made so
// that the text alone tells whose record it is, its number, and whether it is whole:
// "<tag> n<n> L<padding> " and that many letters, which start at one chosen by the number.
// A log writes "DEBUG: " + body + "\r\n". The tag names one writer (a log, a thread).
inline std::string FileRecordBody(const std::string& tag, int n, int padding)
{
    char head[64];
    snprintf(head, sizeof(head), "%s n%d L%d ", tag.c_str(), n, padding);
    std::string body = head;
    for (int i = 0; i < padding; ++i)
        body += static_cast<char>('a' + (n + i) % 26);
    return body;
}

inline std::string FileRecordText(const std::string& tag, int n, int padding)
{
    return "DEBUG: " + FileRecordBody(tag, n, padding) + "\r\n";
}

// The padding of writer thread t's record n when its records vary from least to most.
inline int FileRecordPadding(int t, int n, int least, int most)
{
    return most <= least ? least : least + (n * 37 + t * 11) % (most - least + 1);
}

// Writer thread 0's records from..to-1 as the journal host writes them, one after another.
inline std::string FileRecordTexts(const std::string& tag, int from, int to, int least, int most)
{
    std::string texts;
    for (int n = from; n < to; ++n)
        texts += FileRecordText(tag, n, FileRecordPadding(0, n, least, most));
    return texts;
}
