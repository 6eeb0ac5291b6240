/*
 * Checks log files against the statuses that the writers' calls returned. Expect gathers one
 * status string per tag, and Verify walks the files from the oldest on, cuts them into records and
 * compares each with the text FileRecordText builds for its tag, number and padding. On the way it
 * counts sightings and remembers each writer's last number; a second pass then finds the
 * successful records that were never seen. Problems are collected instead of ending the check, so
 * one failure message shows the whole picture.
 */
#include "support/RecordLedger.h"

#include "support/FileRecord.h"

#include <stdio.h>

#include <sstream>
#include <vector>

namespace {

const size_t kShownProblems = 12;
const size_t kShownNumbers = 10;
// Bounds the length read from a file, so a damaged number cannot make FileRecordText build a huge
// string.
const int kLongestPadding = 1 << 20;
const char kRecordStart[] = "DEBUG: ";
const char kUnknown = '?';

class Problems {
public:
    void Add(const std::string& text)
    {
        // Only the first texts are kept, but the count goes on, so the message still gives the
        // full number.
        if (m_shown.size() < kShownProblems)
            m_shown.push_back(text);
        ++m_count;
    }
    size_t Count() const { return m_count; }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : m_shown)
            text += "\n  " + line;
        return text;
    }

private:
    std::vector<std::string> m_shown;
    size_t m_count = 0;
};

std::string Excerpt(const std::string& text)
{
    std::string shown;
    for (char c : text.substr(0, 48))
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return "\"" + shown + (text.size() > 48 ? "...\"" : "\"");
}

bool ParseHead(const std::string& line, std::string* tag, int* n, int* padding)
{
    // "DEBUG: w0 n3 L20" gives tag w0, number 3 and padding 20. The width 63 leaves room for the
    // terminator. On failure n and padding may already be overwritten, while the tag is untouched.
    char tagText[64];
    if (sscanf(line.c_str(), "DEBUG: %63s n%d L%d", tagText, n, padding) != 3 || *padding < 0 ||
        *padding > kLongestPadding)
        return false;
    *tag = tagText;
    return true;
}

} // namespace

void RecordLedger::Expect(const std::string& tag, const std::string& statuses)
{
    // Repeated calls for a tag continue its numbering: "00" and then "0?" cover n0 to n3.
    m_statuses[tag] += statuses;
}

void RecordLedger::ExpectThreads(const std::string& tag, const std::string& words)
{
    std::istringstream in(words);
    std::string word;
    // A word cannot be empty, so "-" stands for a thread without records. For tag w, "00 - 01"
    // gives w0 two records, w1 none and w2 two, the second failed.
    for (int t = 0; in >> word; ++t)
        Expect(tag + std::to_string(t), word == "-" ? std::string() : word);
}

size_t RecordLedger::Failed() const
{
    size_t count = 0;
    for (const auto& writer : m_statuses)
        for (char status : writer.second)
            count += status != '0' && status != kUnknown;
    return count;
}

::testing::AssertionResult RecordLedger::Verify(const LogSeries& series) const
{
    Problems problems;
    std::map<std::string, std::vector<int>> seen;
    std::map<std::string, int> last;
    // One counter per expected record, which makes the index into seen valid once n has passed the
    // range test below.
    for (const auto& writer : m_statuses)
        seen[writer.first].assign(writer.second.size(), 0);
    for (const LogSeries::File& file : series.OldestFirst()) {
        const std::string& bytes = file.bytes;
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.find("\r\n", at);
            if (end == std::string::npos) {
                problems.Add(file.name + " ends in the middle of a record: " + Excerpt(bytes.substr(at)));
                break;
            }
            // A record cut short runs into the next one, which is read on its own.
            size_t next = end + 2;
            // The search starts one byte on, so it does not find this record's own start. When
            // there is no further start, npos is larger than end and the whole line is taken.
            size_t cut = bytes.find(kRecordStart, at + 1);
            if (cut < end)
                next = cut;
            std::string line = bytes.substr(at, next - at);
            at = next;
            std::string tag;
            int n = -1, padding = -1;
            if (!ParseHead(line, &tag, &n, &padding)) {
                problems.Add(file.name + ": not a record: " + Excerpt(line));
                continue;
            }
            std::string where = file.name + ": " + tag + " n" + std::to_string(n);
            if (line != FileRecordText(tag, n, padding)) {
                problems.Add(where + " is not whole: " + Excerpt(line));
                continue;
            }
            auto statuses = m_statuses.find(tag);
            if (statuses == m_statuses.end()) {
                problems.Add(where + ": no such writer");
                continue;
            }
            // An unseen end ('?') passes here like a success, so a first sighting is fine and a
            // second is reported as a duplicate.
            if (n < 0 || static_cast<size_t>(n) >= statuses->second.size() ||
                (statuses->second[n] != '0' && statuses->second[n] != kUnknown))
                problems.Add(where + " is there, but its call failed");
            else if (seen[tag][n]++ > 0)
                problems.Add(where + " is there twice");
            // The last number is kept across files, so order must also hold from a backup to the
            // next newer one. Gaps are no problem here; the pass below looks for missing records.
            if (last.count(tag) && last[tag] >= n)
                problems.Add(where + " comes after n" + std::to_string(last[tag]));
            last[tag] = n;
        }
    }
    for (const auto& writer : m_statuses) {
        std::string missing;
        size_t count = 0;
        for (size_t n = 0; n < writer.second.size(); ++n) {
            // Only '0' demands a sighting; a '?' record may be absent.
            if (writer.second[n] != '0' || seen[writer.first][n] > 0)
                continue;
            if (++count <= kShownNumbers)
                missing += " n" + std::to_string(n);
        }
        if (count > 0)
            problems.Add(writer.first + ": " + std::to_string(count) + " records that returned 0 are missing:" +
                         missing + (count > kShownNumbers ? " ..." : ""));
    }
    if (problems.Count() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems.Count() << " problems in " << series.Describe() << ":"
                                         << problems.Text();
}
