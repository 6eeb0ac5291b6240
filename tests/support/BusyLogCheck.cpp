/*
 * Compares the logs left in a folder with the counts in counts.txt. For each log the files are
 * joined oldest first, then walked record by record with one expected number per thread. The first
 * fault found ends the whole check and is returned as text.
 */
#include "BusyLogCheck.h"

#include "LogSeries.h"
#include "TestSupport.h"
#include "reliability/exit/ExitRecord.h"

#include <stdio.h>

#include <map>
#include <sstream>

namespace {

std::string Where(int index)
{
    return "log" + std::to_string(index) + ": ";
}

// The numbers each thread had back, one a line.
std::vector<long> ReadCounts(const std::string& path)
{
    // Reading stops at the first thing that is not a number; the caller notices by the count of
    // values.
    std::vector<long> counts;
    std::istringstream lines(ReadFileBytes(path));
    long value = 0;
    while (lines >> value)
        counts.push_back(value);
    return counts;
}

// A log's bytes across its files, oldest first: its backups from bkf down, then the log.
std::string LogBytes(const std::string& folder, int index, std::string* fault)
{
    std::string stem = "log" + std::to_string(index);
    LogSeries series(folder, stem);
    std::string bytes;
    for (const LogSeries::File& file : series.OldestFirst()) {
        const std::string& part = file.bytes;
        // A backup that ends inside a record must be caught before joining, since the next file
        // may begin with the rest and the joined bytes would look whole. The current log is left
        // out here: a cut at its end shows in CheckBusyLog.
        if (file.name != stem + ".log" && !part.empty() && !EndsWith(part, "\r\n") && fault->empty())
            *fault = folder + file.name + " ends inside a record";
        bytes += part;
    }
    return bytes;
}

// The log's bytes checked against what each thread had back.
std::string CheckBusyLog(const std::string& bytes, int index, int logs, const std::vector<long>& returned)
{
    std::map<int, long> next;
    // Thread t's first record in this log is numbered index, and each later one is higher by logs:
    // with 24 logs, log 5 expects 5, 29, 53.
    for (int t = 0; t < static_cast<int>(returned.size()); ++t)
        next[t] = index;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            return Where(index) + "a record cut at byte " + std::to_string(at);
        std::string line = bytes.substr(at, end + 2 - at);
        int thread = -1, n = -1;
        if (sscanf(line.c_str(), "DEBUG: t%d n%d", &thread, &n) != 2 || !next.count(thread))
            return Where(index) + "not a record of the host: " + line;
        if (n != next[thread])
            return Where(index) + "thread " + std::to_string(thread) + ": record " + std::to_string(n) +
                   " where " + std::to_string(next[thread]) + " belongs (a record missing or repeated)";
        // The scan above read only the two numbers; comparing the whole line finds damage in the
        // rest of the record.
        if (line != ExitRecordText(thread, n))
            return Where(index) + "a record changed: " + line;
        next[thread] += logs;
        at = end + 2;
    }
    // Every n below what thread t had back, with n % logs == index, must have been seen.
    for (int t = 0; t < static_cast<int>(returned.size()); ++t) {
        // A thread that had back no number as high as index owes this log nothing, and the
        // division below stays free of negative values.
        if (returned[t] <= index)
            continue;
        // The highest number below returned[t] that belongs to this log. With returned 100, index
        // 5 and logs 24: (99 - 5) / 24 = 3, so last is 5 + 72 = 77 and next must have moved on to
        // at least 101. Records beyond last are accepted, as a write may reach the file before its
        // call returns.
        long last = index + logs * ((returned[t] - 1 - index) / logs);
        if (next[t] <= last)
            return Where(index) + "thread " + std::to_string(t) + ": returned record " + std::to_string(next[t]) +
                   " is missing";
    }
    return "";
}

} // namespace

std::string CheckBusyFolder(const std::string& folder, int logs, int threads)
{
    std::vector<long> returned = ReadCounts(folder + "counts.txt");
    if (returned.size() != static_cast<size_t>(threads))
        return "counts.txt holds " + std::to_string(returned.size()) + " counts, not " + std::to_string(threads);
    for (int i = 0; i < logs; ++i) {
        std::string fault;
        std::string bytes = LogBytes(folder, i, &fault);
        if (fault.empty())
            fault = CheckBusyLog(bytes, i, logs, returned);
        if (!fault.empty())
            return fault;
    }
    return "";
}
