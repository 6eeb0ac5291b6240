#include "BenchSupport.h"

#include <mmsystem.h>
#include <psapi.h>

#include <algorithm>
#include <stdarg.h>
#include <stdio.h>

double NowSeconds()
{
    static const double period = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1.0 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * period;
}

Stats Summarise(std::vector<double> samples)
{
    Stats stats;
    if (samples.empty())
        return stats;
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    stats.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    stats.min = samples.front();
    stats.max = samples.back();
    stats.reps = static_cast<int>(n);
    stats.valid = true;
    return stats;
}

Stats Repeat(int reps, const std::function<double()>& body)
{
    std::vector<double> samples;
    for (int i = 0; i < reps; ++i) {
        double sample = body();
        if (sample < 0)
            return Stats(); // the case could not run
        samples.push_back(sample);
    }
    return Summarise(samples);
}

void Report(const char* bench, const char* impl, const char* unit, const Stats& stats)
{
    if (!stats.valid) {
        printf("SKIP %s %s %s\n", bench, impl, unit);
    } else {
        printf("RESULT %s %s %s median=%.6g min=%.6g max=%.6g reps=%d\n", bench, impl, unit, stats.median,
               stats.min, stats.max, stats.reps);
    }
    fflush(stdout);
}

void ReportValue(const char* bench, const char* impl, const char* unit, double value)
{
    Stats stats;
    stats.median = stats.min = stats.max = value;
    stats.reps = 1;
    stats.valid = true;
    Report(bench, impl, unit, stats);
}

void Note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf("NOTE ");
    vprintf(format, args);
    printf("\n");
    va_end(args);
    fflush(stdout);
}

std::wstring Widen(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

long CountLines(const std::string& path)
{
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    long lines = 0;
    static char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, NULL) && got > 0)
        lines += static_cast<long>(std::count(buffer, buffer + got, '\n'));
    CloseHandle(file);
    return lines;
}

void RemoveFile(const std::string& path)
{
    DeleteFileW(Widen(path).c_str());
}

HANDLE OpenLikeZellog(const std::string& path)
{
    return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

size_t PeakWorkingSetKiB()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return counters.PeakWorkingSetSize / 1024;
}

size_t WorkingSetKiB()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return counters.WorkingSetSize / 1024;
}

unsigned long HandleCount()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return count;
    // Wine answers 0: count the handle values that the system recognises instead. Handle
    // values are multiples of 4 from 4 up; 32768 of them is more than any case opens.
    count = 0;
    for (ULONG_PTR value = 4; value < 4 * 32768; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

CTimerResolution::CTimerResolution()
{
    timeBeginPeriod(1);
}

CTimerResolution::~CTimerResolution()
{
    timeEndPeriod(1);
}
