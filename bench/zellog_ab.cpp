// Builds of zellog.dll side by side in one process, for a change too small to tell apart
// across two runs of the benchmark (the machine's state moves the figures between runs by
// more than such a change). Each build is copied into the working folder under a name of
// its own and loaded with a manager of its own; every repetition runs the same case on
// each build in turn, starting with another each time, and the ratio of each build to the
// first is taken repetition by repetition (its median and quartiles).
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

const DWORD kWriterRestMs = 25;

struct Case {
    bool async = false;
    bool threads = false;
    int count = 0;
};

bool ParseCase(const char* text, Case* result)
{
    struct Form {
        const char* prefix;
        bool async;
        bool threads;
    };
    const Form forms[] = {{"async_burst_", true, false}, {"sync_burst_", false, false}, {"async_threads_", true, true}};
    for (const Form& form : forms) {
        size_t length = strlen(form.prefix);
        if (strncmp(text, form.prefix, length) == 0 && atoi(text + length) > 0) {
            result->async = form.async;
            result->threads = form.threads;
            result->count = atoi(text + length);
            return true;
        }
    }
    return false;
}

void WriteStandard(IZelLog* log, int from, int count)
{
    Message message = Message::Standard();
    for (int i = from; i < from + count; ++i)
        log->Log(LOGLEVEL_DEBUG, message.Format(), i, message.Text());
}

// One build: its copy, its library and its manager, and for a burst its log kept open.
class Build {
public:
    Build(const BenchContext& context, const std::string& name, const Case& measured)
        : m_context(context), m_library(context.Path(name).c_str()), m_name(name), m_case(measured)
    {
        if (!m_library.IsLoaded())
            return;
        m_session.reset(new ZellogSession(m_library, context, true, false));
        if (!m_case.threads)
            m_log = m_session->OpenLog(name + ".log", m_case.async ? LOGOPEN_ASYNC : 0);
    }
    ~Build()
    {
        if (m_log)
            m_session->CloseLog(m_log);
        m_session.reset();
        RemoveFile(m_context.Path(m_name + ".log"));
    }
    bool IsReady() const { return m_session && (m_case.threads || m_log); }

    // ns per record for a burst, records per second for threads.
    double Sample(int rep)
    {
        if (!m_case.threads) {
            double start = NowSeconds();
            WriteStandard(m_log, rep * m_case.count, m_case.count);
            double seconds = Elapsed(start);
            if (m_case.async)
                Sleep(kWriterRestMs);
            return seconds * 1e9 / m_case.count;
        }
        IZelLog* log = m_session->OpenLog(m_name + "_" + std::to_string(rep) + ".log", LOGOPEN_ASYNC);
        int perThread = kThreadTotalRecords / m_case.count;
        double seconds = TimeThreads(
            m_case.count, [&](int t) { WriteStandard(log, t * perThread, perThread); },
            [&] { m_session->CloseLog(log); });
        RemoveFile(m_context.Path(m_name + "_" + std::to_string(rep) + ".log"));
        return perThread * m_case.count / seconds;
    }

private:
    const BenchContext& m_context;
    ZellogLibrary m_library;
    std::string m_name;
    Case m_case;
    std::unique_ptr<ZellogSession> m_session;
    IZelLog* m_log = NULL;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    int reps = atoi(argv[3]);
    std::vector<std::unique_ptr<Build>> builds;
    for (int i = 4; i < argc; ++i) {
        std::string name = "zellog_ab_" + std::to_string(i - 4) + ".dll";
        if (!CopyFileA(argv[i], context.Path(name).c_str(), FALSE)) {
            fprintf(stderr, "zellog_ab: cannot copy %s\n", argv[i]);
            return 1;
        }
        builds.emplace_back(new Build(context, name, measured));
        if (!builds.back()->IsReady()) {
            fprintf(stderr, "zellog_ab: %s gives no log\n", argv[i]);
            return 1;
        }
    }
    size_t n = builds.size();
    std::vector<std::vector<double>> figures(n);
    for (int rep = 0; rep < reps; ++rep) {
        for (size_t k = 0; k < n; ++k) {
            size_t i = (k + static_cast<size_t>(rep)) % n;
            figures[i].push_back(builds[i]->Sample(rep));
        }
    }
    const char* unit = measured.threads ? "records/s" : "ns/record";
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> ratios;
        for (int rep = 0; rep < reps; ++rep)
            ratios.push_back(figures[i][rep] / figures[0][rep]);
        std::sort(ratios.begin(), ratios.end());
        printf("AB %s %s %s median=%.6g ratio_to_first=%.3f quartiles=%.3f..%.3f reps=%d\n", argv[2], argv[4 + i], unit,
               Median(figures[i]), Median(ratios), ratios[reps / 4], ratios[reps - 1 - reps / 4], reps);
    }
    return 0;
}
