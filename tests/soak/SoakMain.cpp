// A bounded soak of zellog.dll: several threads log steadily, each opening its log
// afresh every cycle (so every open rotates the backups), synchronous and asynchronous
// in turn, with every kind of record and a capture. The process's open handles and
// private bytes are sampled throughout; the run fails when the last quarter's figures
// have grown beyond the stated tolerance over the first quarter's.
//
// Samples are taken while every worker waits between two cycles, with no log open: the
// writer threads of asynchronous logs come and go, each with its handles and its stack,
// and would make single samples swing by megabytes. Each quarter's figure is its lowest
// sample; what a leak raises is the floor.
//
//   zellog_soak.exe [seconds]        default 60
#include "common/ScopedHandle.h"
#include "support/HostSession.h"
#include "support/ProcessFigures.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

const int kWorkers = 3;
const int kRecordsPerCycle = 150;
const DWORD kSampleMilliseconds = 500;
// Growth allowed from the first quarter to the last: a handle or two for what the
// system opens lazily, and heap fragmentation.
const unsigned long kHandleTolerance = 2;
const size_t kPrivateBytesTolerance = 1024 * 1024;

struct Sample {
    DWORD at;
    unsigned long handles;
    size_t privateBytes;
};

// One cycle of a worker: open, write every kind of record, give back. Returns the
// number of calls that failed.
int Cycle(IZelLogManager* manager, const std::string& name, unsigned long flags, int worker, long cycle)
{
    int failed = 0;
    IZelLog* log = manager->GetLog(name.c_str(), flags);
    if (!log)
        return 1;
    for (int i = 0; i < kRecordsPerCycle; ++i) {
        ZelStatus status = 0;
        switch (i % 6) {
        case 0:
            status = log->Log(LOGLEVEL_DEBUG, "w%d c%ld r%d %s", worker, cycle, i, "steady");
            break;
        case 1:
            status = log->LogWithSource(LOGLEVEL_ERROR, "C:\\src\\soak.cpp", i, "w%d c%ld r%d", worker, cycle, i);
            break;
        case 2:
            status = log->LogTimed(LOGLEVEL_TIMING, "w%d c%ld r%d", worker, cycle, i);
            break;
        case 3:
            status = log->LogTimedWithSource(LOGLEVEL_ENTRY_EXIT, "soak.cpp", i, "w%d c%ld r%d", worker, cycle, i);
            break;
        case 4:
            status = log->LogBinary(LOGLEVEL_BINARY, 0, "binary\0bytes", 12, true);
            break;
        default: {
            ZelCaptureHandle capture = 0;
            status = log->BeginBinary("capture", LOGDUMP_RAW | LOGDUMP_HEX, &capture);
            if (status == 0) {
                status = log->LogBinary(LOGLEVEL_BINARY, capture, "captured bytes", 14, false);
                status = log->EndBinary(capture) != 0 ? ZELLOG_E_FAIL : status;
            }
            break;
        }
        }
        if (status != 0)
            ++failed;
    }
    if (manager->ReleaseLog(log) != 0)
        ++failed;
    return failed;
}

struct Quarter {
    unsigned long handles = 0;
    size_t privateBytes = 0;
    size_t samples = 0;
};

Quarter Summarise(const std::vector<Sample>& samples, DWORD from, DWORD to)
{
    Quarter quarter;
    for (const Sample& sample : samples) {
        if (sample.at < from || sample.at >= to)
            continue;
        if (quarter.samples == 0 || sample.handles < quarter.handles)
            quarter.handles = sample.handles;
        if (quarter.samples == 0 || sample.privateBytes < quarter.privateBytes)
            quarter.privateBytes = sample.privateBytes;
        ++quarter.samples;
    }
    return quarter;
}

} // namespace

int main(int argc, char** argv)
{
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(atoi(argv[1])) : 60;
    if (seconds < 4) {
        fprintf(stderr, "usage: zellog_soak.exe [seconds, at least 4]\n");
        return 2;
    }
    const DWORD duration = seconds * 1000;
    std::vector<Sample> samples;
    TempFolder folder;
    HostSession host(folder.Path());
    if (!host.IsReady()) {
        fprintf(stderr, "zellog.dll could not be loaded and configured\n");
        return 1;
    }

    std::atomic<bool> stop(false);
    std::atomic<long> cycles(0);
    std::atomic<long> failures(0);
    // Between cycles a worker stops at the gate while the sampler holds it closed.
    std::atomic<bool> gateClosed(false);
    std::atomic<int> atGate(0);
    CKernelHandle gateOpen(CreateEventW(NULL, TRUE, TRUE, NULL));
    ThreadGroup workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.Add([&, w] {
            const std::string name = "soak-" + std::to_string(w) + ".log";
            for (long cycle = 0; !stop.load(); ++cycle) {
                unsigned long flags = (cycle + w) % 2 ? LOGOPEN_ASYNC : 0u;
                failures += Cycle(host.Manager(), name, flags, w, cycle);
                ++cycles;
                if (gateClosed.load()) {
                    ++atGate;
                    WaitForSingleObject(gateOpen.Get(), INFINITE);
                    --atGate;
                }
            }
        });
    }
    auto sampleQuietly = [&](DWORD at) {
        ResetEvent(gateOpen.Get());
        gateClosed = true;
        DWORD asked = GetTickCount();
        while (atGate.load() < kWorkers && GetTickCount() - asked < 10000)
            Sleep(1);
        samples.push_back({at, OpenHandleCount(), PrivateBytes()});
        gateClosed = false;
        SetEvent(gateOpen.Get());
    };

    workers.Start();
    // Sampling starts once every worker has had a synchronous and an asynchronous
    // cycle, so that what the system and the runtimes set up on first use (the
    // debugger-output mutex, the locks of contended runtime calls) is in every quarter.
    DWORD began = GetTickCount();
    while (cycles.load() < 2 * kWorkers && GetTickCount() - began < duration / 4)
        Sleep(10);
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD at = GetTickCount() - start;
        if (at >= duration)
            break;
        sampleQuietly(at);
        Sleep(kSampleMilliseconds);
    }
    stop = true;
    workers.Join(60000);

    // The logs' files: the last cycle's file and its sixteen backups each.
    int missingBackups = 0;
    for (int w = 0; w < kWorkers; ++w) {
        std::string stem = folder / ("soak-" + std::to_string(w));
        const char* digits = "0123456789abcdef";
        for (int g = 0; g < 16; ++g)
            missingBackups += FileExists(stem + ".bk" + digits[g]) ? 0 : 1;
    }

    const DWORD quarter = duration / 4;
    Quarter first = Summarise(samples, 0, quarter);
    Quarter last = Summarise(samples, duration - quarter, duration + 1);
    long records = cycles.load() * kRecordsPerCycle;
    printf("soak: %lu s, %d threads, %ld opens (each rotating 16 backups), %ld records, %ld failed calls\n",
           static_cast<unsigned long>(seconds), kWorkers, cycles.load(), records, failures.load());
    printf("soak: %lu samples, %lu in the first quarter, %lu in the last\n", static_cast<unsigned long>(samples.size()),
           static_cast<unsigned long>(first.samples), static_cast<unsigned long>(last.samples));
    printf("soak: open handles   first quarter %lu, last quarter %lu (lowest samples; tolerance +%lu)\n",
           first.handles, last.handles, kHandleTolerance);
    printf("soak: private bytes  first quarter %lu, last quarter %lu (lowest samples; tolerance +%lu)\n",
           static_cast<unsigned long>(first.privateBytes), static_cast<unsigned long>(last.privateBytes),
           static_cast<unsigned long>(kPrivateBytesTolerance));
    for (size_t i = 0; i < samples.size(); i += 8)
        printf("soak:   %6lu ms  handles %4lu  private %9lu\n", static_cast<unsigned long>(samples[i].at),
               samples[i].handles, static_cast<unsigned long>(samples[i].privateBytes));

    bool ok = true;
    if (failures.load() != 0 || missingBackups != 0) {
        printf("soak: FAILED: %ld calls failed, %d backups missing\n", failures.load(), missingBackups);
        ok = false;
    }
    if (first.samples == 0 || last.samples == 0) {
        printf("soak: FAILED: no samples in the first or last quarter\n");
        ok = false;
    }
    if (last.handles > first.handles + kHandleTolerance) {
        printf("soak: FAILED: open handles grew by %lu\n", last.handles - first.handles);
        ok = false;
    }
    if (last.privateBytes > first.privateBytes + kPrivateBytesTolerance) {
        printf("soak: FAILED: private bytes grew by %lu\n",
               static_cast<unsigned long>(last.privateBytes - first.privateBytes));
        ok = false;
    }
    printf("soak: %s\n", ok ? "passed" : "failed");
    return ok ? 0 : 1;
}
