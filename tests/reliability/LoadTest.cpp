// Many threads writing every kind of record to shared and separate logs, synchronous
// and asynchronous, while others get and give back logs and configure the manager:
// afterwards every record is in its file once, whole, in its thread's order, and the
// process holds no more handles than before.
#include "support/FakeSettings.h"
#include "support/HostSession.h"
#include "support/ProcessFigures.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const int kWriters = 8;
const int kRecordsPerWriter = 600;
const int kChurners = 2;
const int kChurnRounds = 120;
const int kChurnNames = 3;
const int kConfigureRounds = 150;
const unsigned long kDeadlineMs = 90000;

enum Kind { kLog, kLogWithSource, kLogTimed, kLogTimedWithSource, kBinary, kCapture, kKinds };

const char kRawStart[] = "<<<<<<<<<< Start binary output";
const char kRawEnd[] = "           End binary output >>>>>>>>>>";

// The record's own text: its writer and number, then letters that depend on both, so
// that pieces of two records on one line cannot pass for one.
std::string Body(int writer, int seq)
{
    std::string text = "w" + std::to_string(writer) + " s" + std::to_string(seq) + " ";
    size_t length = 5 + static_cast<size_t>((writer * 31 + seq * 7) % 60);
    for (size_t k = 0; k < length; ++k)
        text += static_cast<char>('a' + (writer + seq + k) % 26);
    return text;
}

// A capture's name: the record's writer and number.
std::string CaptureName(int writer, int seq)
{
    return "cap w" + std::to_string(writer) + " s" + std::to_string(seq);
}

std::string SourceName(int writer)
{
    return "C:\\src\\w" + std::to_string(writer) + ".cpp";
}

ZelStatus WriteRecord(IZelLog* log, int writer, int seq)
{
    std::string body = Body(writer, seq);
    std::string source = SourceName(writer);
    switch (seq % kKinds) {
    case kLog:
        return log->Log(LOGLEVEL_DEBUG, "%s", body.c_str());
    case kLogWithSource:
        return log->LogWithSource(LOGLEVEL_ERROR, source.c_str(), seq, "%s", body.c_str());
    case kLogTimed:
        return log->LogTimed(LOGLEVEL_TIMING, "%s", body.c_str());
    case kLogTimedWithSource:
        return log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, source.c_str(), seq, "%s", body.c_str());
    case kBinary:
        return log->LogBinary(LOGLEVEL_BINARY, 0, body.data(), static_cast<unsigned long>(body.size()), true);
    default: {
        // Collected in two pieces, dumped as a raw block when the capture ends.
        ZelCaptureHandle capture = 0;
        ZelStatus begin = log->BeginBinary(CaptureName(writer, seq).c_str(), LOGDUMP_RAW, &capture);
        if (begin != 0)
            return begin;
        unsigned long half = static_cast<unsigned long>(body.size() / 2);
        ZelStatus first = log->LogBinary(LOGLEVEL_BINARY, capture, body.data(), half, true);
        ZelStatus second = log->LogBinary(LOGLEVEL_BINARY, capture, body.data() + half,
                                          static_cast<unsigned long>(body.size()) - half, false);
        ZelStatus end = log->EndBinary(capture);
        return first != 0 ? first : second != 0 ? second : end;
    }
    }
}

// The line of a record without its line end; a timed record's 24-character timestamp
// is left out (it follows the prefix).
std::string ExpectedLine(int writer, int seq, size_t* timestampAt)
{
    std::string body = Body(writer, seq);
    std::string leaf = "w" + std::to_string(writer) + ".cpp";
    *timestampAt = std::string::npos;
    switch (seq % kKinds) {
    case kLog:
        return "DEBUG: " + body;
    case kLogWithSource:
        return "ERROR: " + leaf + ": " + std::to_string(seq) + " " + body;
    case kLogTimed:
        *timestampAt = 8;
        return "TIMING: " + body;
    case kLogTimedWithSource:
        *timestampAt = 12;
        return "ENTRY_EXIT: " + SourceName(writer) + ": " + std::to_string(seq) + " " + body;
    default:
        return "BINARY: " + body;
    }
}

typedef std::pair<int, int> RecordId; // writer, number

// Every line of the file is one whole record of the expected set, each at most once,
// each writer's in its order; and every expected record is there.
void CheckFile(const std::string& name, const std::string& bytes, const std::set<RecordId>& expected)
{
    SCOPED_TRACE(name);
    static const std::regex id("w(\\d+) s(\\d+) ");
    static const std::regex timestamp("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} ");
    ASSERT_GE(bytes.size(), 2u);
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the file ends inside a record";
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    std::set<RecordId> seen;
    std::map<int, int> lastOfWriter;
    int badLines = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::smatch match;
        bool ok = false;
        RecordId record(-1, -1);
        if (line.empty()) {
            // A capture's raw block: an empty line, the start marker, the name, the
            // bytes and the end marker.
            static const std::regex name("cap w(\\d+) s(\\d+)");
            ok = i + 4 < lines.size() && lines[i + 1] == kRawStart && lines[i + 4] == kRawEnd &&
                 std::regex_match(lines[i + 2], match, name);
            if (ok) {
                record = RecordId(std::stoi(match[1]), std::stoi(match[2]));
                ok = record.second % kKinds == kCapture && lines[i + 3] == Body(record.first, record.second);
                i += 4;
            }
        } else if (std::regex_search(line, match, id)) {
            record = RecordId(std::stoi(match[1]), std::stoi(match[2]));
            size_t timestampAt = 0;
            std::string want = ExpectedLine(record.first, record.second, &timestampAt);
            std::string got = line;
            ok = record.second % kKinds != kCapture;
            if (ok && timestampAt != std::string::npos) {
                ok = got.size() >= timestampAt + 24 && std::regex_match(got.substr(timestampAt, 24), timestamp);
                if (ok)
                    got.erase(timestampAt, 24);
            }
            ok = ok && got == want;
        }
        ok = ok && expected.count(record) && seen.insert(record).second;
        if (ok && lastOfWriter.count(record.first))
            ok = record.second > lastOfWriter[record.first];
        if (ok)
            lastOfWriter[record.first] = record.second;
        if (!ok && ++badLines <= 5)
            ADD_FAILURE() << "line " << i << " out of place, broken or repeated: \"" << line << "\"";
    }
    EXPECT_EQ(badLines, 0);
    EXPECT_EQ(seen.size(), expected.size()) << "records missing";
}

struct LogSpec {
    std::string name;
    unsigned long flags;
};

// One round of the load on a host session: every thread's calls succeed, and afterwards
// every file holds exactly what it should.
void RunLoad(HostSession& host, const TempFolder& folder)
{
    // Each writer alternates between a log of its own and one shared by half of them,
    // every kind of record going to both; even writers' own logs and the first shared
    // log are synchronous.
    std::vector<LogSpec> specs = {{"shared-sync.log", 0}, {"shared-async.log", LOGOPEN_ASYNC}};
    for (int w = 0; w < kWriters; ++w)
        specs.push_back({"own-" + std::to_string(w) + ".log", w % 2 ? LOGOPEN_ASYNC : 0u});
    std::vector<IZelLog*> logs;
    for (const LogSpec& spec : specs) {
        logs.push_back(host->GetLog(spec.name.c_str(), spec.flags));
        ASSERT_NE(logs.back(), nullptr) << spec.name;
    }
    std::vector<std::set<RecordId>> expected(specs.size());
    auto targetOf = [](int writer, int seq) { return (seq / kKinds) % 2 == 0 ? 2 + writer : writer % 2; };
    for (int w = 0; w < kWriters; ++w) {
        for (int seq = 0; seq < kRecordsPerWriter; ++seq)
            expected[static_cast<size_t>(targetOf(w, seq))].insert(RecordId(w, seq));
    }

    std::atomic<int> failedCalls(0);
    ThreadGroup threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.Add([&, w] {
            for (int seq = 0; seq < kRecordsPerWriter; ++seq) {
                if (WriteRecord(logs[static_cast<size_t>(targetOf(w, seq))], w, seq) != 0)
                    ++failedCalls;
            }
        });
    }
    // Other threads get and give back logs of other names, synchronous and not.
    std::vector<std::vector<int>> lastChurn(kChurners, std::vector<int>(kChurnNames, -1));
    for (int c = 0; c < kChurners; ++c) {
        threads.Add([&, c] {
            for (int round = 0; round < kChurnRounds; ++round) {
                int n = round % kChurnNames;
                std::string name = "churn-" + std::to_string(c) + "-" + std::to_string(n) + ".log";
                IZelLog* log = host->GetLog(name.c_str(), round % 2 ? LOGOPEN_ASYNC : 0u);
                if (!log || log->Log(LOGLEVEL_DEBUG, "churn %d %d", c, round) != 0 || host->ReleaseLog(log) != 0)
                    ++failedCalls;
                lastChurn[static_cast<size_t>(c)][static_cast<size_t>(n)] = round;
            }
        });
    }
    threads.Add([&] {
        FakeSettings settings{{"LogPath", folder.Path()}, {"LevelAll", "Yes"}};
        for (int round = 0; round < kConfigureRounds; ++round) {
            if (host->Configure(&settings) != 0 || !host->IsLevelEnabled(LOGLEVEL_BINARY))
                ++failedCalls;
        }
    });
    threads.Start();
    threads.Join(kDeadlineMs);
    EXPECT_EQ(failedCalls.load(), 0);

    for (IZelLog* log : logs)
        EXPECT_EQ(host->ReleaseLog(log), 0);
    for (size_t i = 0; i < specs.size(); ++i)
        CheckFile(specs[i].name, ReadFileBytes(folder / specs[i].name), expected[i]);
    for (int c = 0; c < kChurners; ++c) {
        for (int n = 0; n < kChurnNames; ++n) {
            std::string name = "churn-" + std::to_string(c) + "-" + std::to_string(n) + ".log";
            EXPECT_EQ(ReadFileBytes(folder / name), "DEBUG: churn " + std::to_string(c) + " " +
                                                         std::to_string(lastChurn[c][n]) + "\r\n")
                << name;
        }
    }
}

// Two rounds on one loaded library. The first also makes the system and the runtimes
// set up what they keep for the rest of the process (Wine's debugger-output mutex, the
// locks behind contended runtime calls); from its end on, the second round must give
// back every handle it took.
TEST(Load, EveryRecordOnceWholeAndInOrderAndNoHandleLeft)
{
    TempFolder folder;
    HostSession host(folder.Path());
    ASSERT_TRUE(host.IsReady());
    RunLoad(host, folder);
    unsigned long handlesBefore = OpenHandleCount();
    RunLoad(host, folder);
    EXPECT_EQ(OpenHandleCount(), handlesBefore);
}

} // namespace
