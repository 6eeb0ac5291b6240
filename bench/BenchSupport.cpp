/*
 * Times benchmark work, condenses the samples into printed lines and checks the log files the
 * cases leave behind. Samples pass through Summarise into Report, which prints one line to stdout,
 * where Note and How add theirs. The file helpers take UTF-8 paths and convert them with Widen for
 * the wide system calls. CheckFile combines CountLines and FileBytes, whose -1 for an unreadable
 * file shows up as a mismatch in a NOTE line and does not stop the run.
 */
#include "BenchSupport.h"

#include <mmsystem.h>
#include <psapi.h>

#include <algorithm>
#include <stdarg.h>
#include <stdio.h>

double NowSeconds()
{
    // Computed on the first call only: the counter's frequency is fixed while the system runs, so
    // later calls need just one query and a multiplication.
    static const double period = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1.0 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * period;
}

void SpinFor(double seconds)
{
    // Busy waiting keeps the thread running, because a Sleep is rounded to the system timer and
    // far too coarse for waits below a millisecond.
    double end = NowSeconds() + seconds;
    while (NowSeconds() < end)
        YieldProcessor();
}

Stats Summarise(const std::vector<double>& samples)
{
    Stats stats;
    if (samples.empty())
        return stats;
    // Sorts a copy, so that stats.samples keeps the order of measurement.
    std::vector<double> sorted(samples);
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    // An even count averages the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    stats.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    stats.min = sorted.front();
    stats.max = sorted.back();
    stats.reps = static_cast<int>(n);
    stats.valid = true;
    stats.samples = samples;
    return stats;
}

void Report(const std::string& bench, const std::string& impl, const char* unit, const Stats& stats)
{
    if (!stats.valid) {
        printf("SKIP %s %s %s\n", bench.c_str(), impl.c_str(), unit);
    } else {
        printf("RESULT %s %s %s median=%.6g min=%.6g max=%.6g reps=%d\n", bench.c_str(), impl.c_str(), unit,
               stats.median, stats.min, stats.max, stats.reps);
    }
    // Flushed per line, so that results already printed survive if a later case ends the process.
    fflush(stdout);
}

void ReportValue(const std::string& bench, const std::string& impl, const char* unit, double value)
{
    Report(bench, impl, unit, Summarise(std::vector<double>(1, value)));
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

void How(const char* bench, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf("HOW %s ", bench);
    vprintf(format, args);
    printf("\n");
    va_end(args);
    fflush(stdout);
}

size_t FormatText(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // _vsnprintf returns a negative number when the text does not fit and then writes no
    // terminator. With size 8 and ten characters, seven are stored, buffer[7] ends them and 7 is
    // returned. The size must be at least 1.
    int n = _vsnprintf(buffer, size - 1, format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    return n < 0 ? size - 1 : static_cast<size_t>(n);
}

std::wstring Widen(const std::string& text)
{
    // The length -1 makes the count include the terminating null, which the resize below cuts off
    // again. A failed conversion gives 0 and ends as an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

long CountLines(const std::string& path)
{
    // Sharing for writing lets the count succeed while a logger still holds the file open for
    // writing.
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    long lines = 0;
    // Static to keep 64 KiB off the stack, so two threads must not count at once.
    static char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, NULL) && got > 0)
        lines += static_cast<long>(std::count(buffer, buffer + got, '\n'));
    CloseHandle(file);
    return lines;
}

long long FileBytes(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool WaitForFileBytes(const std::string& path, long long bytes, double timeoutSeconds)
{
    std::wstring wide = Widen(path);
    double deadline = NowSeconds() + timeoutSeconds;
    for (;;) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) &&
            ((static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) >= bytes)
            return true;
        // Tested after the look, so even a zero timeout checks the size once.
        if (NowSeconds() > deadline)
            return false;
        // A tenth of a millisecond between looks: fine enough for the shortest burst,
        // and the file system is not kept busy.
        SpinFor(100e-6);
    }
}

void CheckFile(const std::string& path, long lines, long long bytes)
{
    long gotLines = CountLines(path);
    long long gotBytes = FileBytes(path);
    if (gotLines != lines || gotBytes != bytes)
        Note("%s holds %ld lines and %lld bytes, expected %ld and %lld", path.c_str(), gotLines, gotBytes, lines,
             bytes);
}

bool AnyFileMatches(const std::string& pattern)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Widen(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

void RemoveFile(const std::string& path)
{
    DeleteFileW(Widen(path).c_str());
}

void RemoveFilesStartingWith(const BenchContext& context, const std::string& prefix)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Widen(context.Path(prefix + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::wstring folder = Widen(context.folder);
    do {
        // cFileName carries no path, and the folder is joined without a separator, so
        // context.folder must end in one.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

HANDLE OpenLikeZellog(const std::string& path)
{
    // Empties an existing file; others may read it meanwhile, but not open it for writing.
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
        // The query fails for a value that is no open handle, so each success counts one.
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
    // Must pass the same period as the constructor, since Windows pairs the two calls by value.
    timeEndPeriod(1);
}
