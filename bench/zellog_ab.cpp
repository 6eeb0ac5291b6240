// Builds of zellog.dll side by side in one process, for a change too small to tell apart
// across two runs of the benchmark (the machine's state moves the figures between runs by
// more than such a change). Each build is copied into the working folder under a name of
// its own and loaded with a manager of its own; every repetition runs the same case on
// each build in turn, starting with another each time, and the ratio of each build to the
// first is taken repetition by repetition (its median and quartiles). The cases are
// zellog_bench's own, with their checks.
//
//   zellog_ab <folder> <case> <reps> <zellog.dll> <zellog.dll> ...
//
// Cases ("record <n> text", the benchmark's standard record):
//   async_burst_<n>    n records into an asynchronous log kept open, its writer at rest
//                      before each burst; the caller's ns per record
//   sync_burst_<n>     the same into a synchronous log
//   async_threads_<t>  40,000 records shared by t threads on one asynchronous log opened
//                      for the repetition; records per second until it is given back
#include "BenchCases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

namespace {

enum CaseKind { kAsyncBurst, kSyncBurst, kAsyncThreads };

struct Case {
    CaseKind kind = kAsyncBurst;
    int count = 0;
};

bool ParseCase(const char* text, Case* result)
{
    struct Form {
        const char* prefix;
        CaseKind kind;
    };
    const Form forms[] = {{"async_burst_", kAsyncBurst}, {"sync_burst_", kSyncBurst}, {"async_threads_", kAsyncThreads}};
    for (const Form& form : forms) {
        size_t length = strlen(form.prefix);
        if (strncmp(text, form.prefix, length) == 0 && atoi(text + length) > 0) {
            result->kind = form.kind;
            result->count = atoi(text + length);
            return true;
        }
    }
    return false;
}

// One build: its library, its manager and zellog_bench's case on it.
class Build {
public:
    Build(const BenchContext& context, const std::string& dll, const Case& measured)
        : m_context(context), m_library(context.Path(dll).c_str()), m_logName(dll + ".log")
    {
        if (!m_library.IsLoaded())
            return;
        m_session.reset(new ZellogSession(m_library, context, true, false));
        Message message = Message::Standard();
        switch (measured.kind) {
        case kAsyncBurst:
            m_case = ZelAsyncBurst(*m_session, context, message, measured.count, m_logName);
            break;
        case kSyncBurst:
            m_case = ZelSync(*m_session, context, message, measured.count, m_logName);
            break;
        case kAsyncThreads:
            m_case = ZelThreads(*m_session, context, true, true, measured.count, kThreadTotalRecords);
            break;
        }
        m_running = m_case->Start();
    }
    ~Build()
    {
        if (m_running)
            m_case->Finish();
        // The case, then the manager (with any log a failed case left open), then the library.
        m_case.reset();
        m_session.reset();
        RemoveFile(m_context.Path(m_logName));
    }
    bool IsRunning() const { return m_running; }

    // ns per record for a burst, records per second for threads; negative when the case
    // cannot go on, which then ends without its Finish.
    double Sample()
    {
        double figure = m_case->Sample().first;
        if (figure < 0)
            m_running = false;
        return figure;
    }

private:
    const BenchContext& m_context;
    ZellogLibrary m_library;
    std::string m_logName;
    std::unique_ptr<ZellogSession> m_session;
    CasePtr m_case;
    bool m_running = false;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Copies the builds (adding each copy's name to copies), runs the case on them and prints
// one line per build; the builds are given back on return.
int Compare(const BenchContext& context, const char* caseName, const Case& measured, int reps, char** dlls,
            int count, std::vector<std::string>* copies)
{
    std::vector<std::unique_ptr<Build>> builds;
    for (int i = 0; i < count; ++i) {
        std::string name = "zellog_ab_" + std::to_string(i) + ".dll";
        if (!CopyFileA(dlls[i], context.Path(name).c_str(), FALSE)) {
            fprintf(stderr, "zellog_ab: cannot copy %s\n", dlls[i]);
            return 1;
        }
        copies->push_back(name);
        builds.emplace_back(new Build(context, name, measured));
        if (!builds.back()->IsRunning()) {
            fprintf(stderr, "zellog_ab: %s gives no log\n", dlls[i]);
            return 1;
        }
    }
    size_t n = builds.size();
    std::vector<std::vector<double>> figures(n);
    for (int rep = 0; rep < reps; ++rep) {
        for (size_t k = 0; k < n; ++k) {
            size_t i = (k + static_cast<size_t>(rep)) % n;
            double figure = builds[i]->Sample();
            if (figure < 0) {
                fprintf(stderr, "zellog_ab: %s failed in repetition %d\n", dlls[i], rep);
                return 1;
            }
            figures[i].push_back(figure);
        }
    }
    const char* unit = measured.kind == kAsyncThreads ? "records/s" : "ns/record";
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> ratios;
        for (int rep = 0; rep < reps; ++rep)
            ratios.push_back(figures[i][rep] / figures[0][rep]);
        std::sort(ratios.begin(), ratios.end());
        printf("AB %s %s %s median=%.6g ratio_to_first=%.3f quartiles=%.3f..%.3f reps=%d\n", caseName, dlls[i], unit,
               Median(figures[i]), Median(ratios), ratios[reps / 4], ratios[reps - 1 - reps / 4], reps);
    }
    fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Case measured;
    if (argc < 6 || !ParseCase(argv[2], &measured) || atoi(argv[3]) <= 0) {
        fprintf(stderr, "usage: zellog_ab <folder> async_burst_<n>|sync_burst_<n>|async_threads_<t> <reps> "
                        "<zellog.dll> <zellog.dll> ...\n");
        return 2;
    }
    BenchContext context;
    context.folder = argv[1];
    if (context.folder.empty() || context.folder.back() != '\\')
        context.folder += '\\';
    CreateDirectoryW(Widen(context.folder).c_str(), NULL);
    int reps = atoi(argv[3]);
    context.reps = reps;
    CTimerResolution timerResolution;
    std::vector<std::string> copies;
    int status = Compare(context, argv[2], measured, reps, argv + 4, argc - 4, &copies);
    // Once every build is given back and its library freed.
    for (const std::string& copy : copies)
        RemoveFile(context.Path(copy));
    return status;
}
