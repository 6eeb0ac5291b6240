#pragma once

#include "support/LogSeries.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// What the calls of each writer of support/FileRecord.h records got back, held against
// the files the records went to: every record whose call returned 0 is in exactly one
// file, once and whole; no record whose call failed is in any, not even in part; and each
// writer's records keep their order (those of different writers may interleave).
class RecordLedger {
public:
    // One character per record of the writer, from its number 0 on: '0' for a call that
    // returned 0, '?' for one whose end nobody saw (the process died during it, or before
    // it told), which may be there once or not at all, any other for one that failed.
    void Expect(const std::string& tag, const std::string& statuses);
    // The files host's answer to "stop": a word per thread, thread t's tagged tag + t.
    void ExpectThreads(const std::string& tag, const std::string& words);

    ::testing::AssertionResult Verify(const LogSeries& series) const;

    // How many records of all writers failed ('?' is not counted).
    size_t Failed() const;

private:
    std::map<std::string, std::string> m_statuses;
};
