// Timing, statistics, reporting and file helpers shared by the benchmark's cases.
#pragma once

#include "common/Win32.h"

#include <functional>
#include <string>
#include <vector>

// Seconds on the performance counter.
double NowSeconds();

// Median and spread of one measurement's repetitions.
struct Stats {
    double median = 0;
    double min = 0;
    double max = 0;
    int reps = 0;
    bool valid = false;
};

Stats Summarise(std::vector<double> samples);

// Runs the body reps times and summarises the values it returns (one sample each).
Stats Repeat(int reps, const std::function<double()>& body);

// Prints one machine-readable line: RESULT <bench> <impl> <unit> median= min= max= reps=.
void Report(const char* bench, const char* impl, const char* unit, const Stats& stats);
// Prints a one-sample figure (footprints).
void ReportValue(const char* bench, const char* impl, const char* unit, double value);
// Prints a line that the results table carries as a note.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Settings of one run.
struct BenchContext {
    std::string folder; // Windows path of the working folder, ending in a backslash
    int reps = 15;
    bool quick = false; // fewer records per repetition, for a smoke run

    std::string Path(const std::string& name) const { return folder + name; }
    int Scale(int records) const { return quick ? (records / 10 > 0 ? records / 10 : 1) : records; }
};

std::wstring Widen(const std::string& text);
// Number of line feeds in a file, or -1 when it cannot be read.
long CountLines(const std::string& path);
void RemoveFile(const std::string& path);

// A file opened the way zellog opens its log files: write access, shared for reading.
HANDLE OpenLikeZellog(const std::string& path);

// Process figures for the footprint case.
size_t PeakWorkingSetKiB();
size_t WorkingSetKiB();
unsigned long HandleCount();

// Raises the timer resolution for Sleep, so that the pauses between bursts are short.
class CTimerResolution {
public:
    CTimerResolution();
    ~CTimerResolution();
};
