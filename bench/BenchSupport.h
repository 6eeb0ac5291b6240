// Timing, statistics, reporting and file helpers shared by the benchmark's cases.
#pragma once

#include "common/Win32.h"

#include <string>
#include <vector>

// Seconds on the performance counter.
double NowSeconds();
inline double Elapsed(double start)
{
    return NowSeconds() - start;
}
// Busy-waits for the given time: a pause shorter than Sleep's millisecond.
void SpinFor(double seconds);

// Median and spread of one measurement's repetitions; samples keeps them in the order
// of the repetitions, so two measurements taken side by side can be paired.
struct Stats {
    double median = 0;
    double min = 0;
    double max = 0;
    int reps = 0;
    bool valid = false;
    std::vector<double> samples;
};

Stats Summarise(const std::vector<double>& samples);

// Prints one machine-readable line: RESULT <bench> <impl> <unit> median= min= max= reps=.
void Report(const std::string& bench, const std::string& impl, const char* unit, const Stats& stats);
// Prints a one-sample figure (footprints).
void ReportValue(const std::string& bench, const std::string& impl, const char* unit, double value);
// Prints a line that the results table carries as a note.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints how a comparison gives both sides the same work: HOW <bench> <text>.
void How(const char* bench, const char* format, ...) __attribute__((format(printf, 2, 3)));

// msvcrt's bounded formatting, as zellog formats its messages: the text in one pass into
// buffer (size bytes, the terminator included). Returns the characters written, at most
// size - 1 (a longer text is cut there).
size_t FormatText(char* buffer, size_t size, const char* format, ...);

// Settings of one run.
struct BenchContext {
    std::string folder; // Windows path of the working folder, ending in a backslash
    int reps = 15;
    bool quick = false; // a tenth of the records per repetition, for a smoke run
    std::string only;   // when set, a comma-separated list of the groups that run
    std::string impl;   // when set, the one implementation that runs (for profiling)

    std::string Path(const std::string& name) const { return folder + name; }
    int Scale(int records) const { return quick ? (records / 10 > 0 ? records / 10 : 1) : records; }
    bool Runs(const std::string& group) const
    {
        return only.empty() || ("," + only + ",").find("," + group + ",") != std::string::npos;
    }
};

std::wstring Widen(const std::string& text);
// Number of line feeds in a file, or -1 when it cannot be read.
long CountLines(const std::string& path);
// The size of a file, or -1 when it does not exist.
long long FileBytes(const std::string& path);
// Waits until the file holds at least the given bytes; false after the deadline.
bool WaitForFileBytes(const std::string& path, long long bytes, double timeoutSeconds);
// Notes a file whose lines or bytes are not the ones written.
void CheckFile(const std::string& path, long lines, long long bytes);
// True when a file whose name matches the pattern (wildcards allowed) exists.
bool AnyFileMatches(const std::string& pattern);
void RemoveFile(const std::string& path);
// Removes the files of the working folder whose names begin with the prefix.
void RemoveFilesStartingWith(const BenchContext& context, const std::string& prefix);

// A file opened the way zellog opens its log files: write access, shared for reading.
HANDLE OpenLikeZellog(const std::string& path);

// Process figures for the footprint case.
size_t PeakWorkingSetKiB();
unsigned long HandleCount();

// Raises the timer resolution for Sleep, so that the pauses between bursts are short.
class CTimerResolution {
public:
    CTimerResolution();
    ~CTimerResolution();
};
