// The floor of an asynchronous log: what any design that formats on the caller's thread,
// hands the bytes through a bounded ring and has one thread write them can cost its caller.
// Each record is formatted whole with _vsnprintf into a line buffer and copied into a ring
// of one producer and one consumer; a thread drains the ring into a file that stays open,
// one WriteFile per contiguous run of bytes. Nothing else: no lock (one producer), no
// wake (the drain thread yields while a burst runs and only rests between bursts), no
// opening or flush of the file, no rotation, no exit handling.
//
// The ring holds as many bytes as zellog's channel, the bound it keeps on pending records:
// a line longer than the ring goes in part by part as the drain makes room. Bytes go in
// with zellog's own copy (CopyBytes), the cheaper one under Wine for short lines, and the
// ring keeps its places as zellog's channel does (see BenchFloorRing.h).
#include "BenchCases.h"
#include "BenchFloorRing.h"

#include <atomic>
#include <memory>

namespace {

class FloorRingCase : public BenchCase {
public:
    FloorRingCase(const BenchContext& context, const Message& message, int burst, const std::string& name)
        : m_context(context), m_message(message), m_burst(burst), m_name(name), m_line(message.LargestLine() + 1)
    {
    }
    ~FloorRingCase() override
    {
        if (m_thread) {
            m_stop.store(true);
            SetEvent(m_wake);
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
        if (m_wake)
            CloseHandle(m_wake);
        if (m_file != INVALID_HANDLE_VALUE) {
            CloseHandle(m_file);
            // Not before: a file open without delete sharing cannot be removed.
            RemoveFile(m_context.Path(m_name));
        }
    }
    bool Start() override
    {
        m_file = OpenLikeZellog(m_context.Path(m_name));
        if (m_file == INVALID_HANDLE_VALUE)
            return false;
        m_ring.reset(new CFloorRing(kZelChannelBytes));
        // The event before the thread, which waits on it.
        m_wake = CreateEventW(NULL, FALSE, FALSE, NULL);
        if (!m_wake)
            return false;
        m_thread = CreateThread(NULL, 0, &FloorRingCase::Drain, this, 0, NULL);
        return m_thread != NULL;
    }
    Figures Sample() override
    {
        long long bytes = m_bytes + m_message.LinesBytes(m_written, m_burst);
        const char* format = m_message.LineFormat();
        const char* text = m_message.Text();
        m_active.store(true);
        SetEvent(m_wake);
        double start = NowSeconds();
        for (int i = m_written; i < m_written + m_burst; ++i)
            m_ring->Put(&m_line[0], FormatText(&m_line[0], m_line.size(), format, i, text));
        double calls = Elapsed(start);
        m_written += m_burst;
        m_bytes = bytes;
        Figures figures = BurstFigures(m_context.Path(m_name), bytes, m_burst, start, calls);
        m_active.store(false);
        if (m_ring->Failed()) {
            Note("floor_ring: a WriteFile into %s failed", m_name.c_str());
            return Figures();
        }
        return figures;
    }
    // Every burst is in the file by now (each Sample waited for it); the destructor stops
    // the drain and closes and removes the file.
    void Finish() override { CheckFile(m_context.Path(m_name), m_written, m_bytes); }

private:
    // Yields while it finds nothing during a burst; rests between bursts.
    static DWORD WINAPI Drain(void* self)
    {
        FloorRingCase& floor = *static_cast<FloorRingCase*>(self);
        while (!floor.m_stop.load()) {
            if (!floor.m_active.load())
                WaitForSingleObject(floor.m_wake, INFINITE);
            else if (!floor.m_ring->DrainOnce(floor.m_file))
                SwitchToThread();
        }
        while (floor.m_ring->DrainOnce(floor.m_file)) {
        }
        return 0;
    }

    const BenchContext& m_context;
    Message m_message;
    int m_burst;
    std::string m_name;
    std::vector<char> m_line;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::unique_ptr<CFloorRing> m_ring;
    // Set while a burst runs: the drain thread then never sleeps, so no record waits for
    // a wake.
    std::atomic<bool> m_active{false};
    HANDLE m_wake = NULL;
    HANDLE m_thread = NULL;
    std::atomic<bool> m_stop{false};
    int m_written = 0;
    long long m_bytes = 0;
};

} // namespace

CasePtr FloorRingBurst(const BenchContext& context, const Message& message, int burst, const std::string& name)
{
    return CasePtr(new FloorRingCase(context, message, burst, name));
}
