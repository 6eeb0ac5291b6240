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
// with zellog's own copy (CopyBytes), the cheaper one under Wine for short lines.
#include "BenchCases.h"
#include "common/CopyShort.h"


#include <atomic>

namespace {

class CFloorRing {
public:
    explicit CFloorRing(HANDLE file) : m_file(file), m_bytes(new char[kZelChannelBytes]) {}
    ~CFloorRing() { delete[] m_bytes; }

    // The producer's: waits, yielding, for room, part by part.
    void Put(const char* data, size_t size)
    {
        while (size > 0) {
            unsigned long long write = m_write.load(std::memory_order_relaxed);
            size_t room;
            while ((room = kZelChannelBytes - static_cast<size_t>(write - m_read.load(std::memory_order_acquire))) == 0)
                SwitchToThread();
            size_t at = static_cast<size_t>(write % kZelChannelBytes);
            size_t part = size < room ? size : room;
            if (part > kZelChannelBytes - at)
                part = kZelChannelBytes - at;
            CopyBytes(m_bytes + at, data, part);
            m_write.store(write + part, std::memory_order_release);
            data += part;
            size -= part;
        }
    }

    // The consumer's: writes what is there; false when there was nothing.
    bool DrainOnce()
    {
        unsigned long long read = m_read.load(std::memory_order_relaxed);
        size_t pending = static_cast<size_t>(m_write.load(std::memory_order_acquire) - read);
        if (pending == 0)
            return false;
        size_t at = static_cast<size_t>(read % kZelChannelBytes);
        size_t part = pending < kZelChannelBytes - at ? pending : kZelChannelBytes - at;
        DWORD done = 0;
        WriteFile(m_file, m_bytes + at, static_cast<DWORD>(part), &done, NULL);
        m_read.store(read + part, std::memory_order_release);
        return true;
    }

private:
    HANDLE m_file;
    char* m_bytes;
    alignas(64) std::atomic<unsigned long long> m_write{0};
    alignas(64) std::atomic<unsigned long long> m_read{0};
};

class FloorRingCase : public BenchCase {
public:
    FloorRingCase(const BenchContext& context, const Message& message, int burst, const std::string& name)
        : m_context(context), m_message(message), m_burst(burst), m_name(name), m_line(message.LargestLine() + 1)
    {
    }
    bool Start() override
    {
        m_file = OpenLikeZellog(m_context.Path(m_name));
        if (m_file == INVALID_HANDLE_VALUE)
            return false;
        m_ring = new CFloorRing(m_file);
        m_wake = CreateEventW(NULL, FALSE, FALSE, NULL);
        m_thread = CreateThread(NULL, 0, &FloorRingCase::Drain, this, 0, NULL);
        return m_wake && m_thread;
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
        return figures;
    }
    void Finish() override
    {
        m_stop.store(true);
        SetEvent(m_wake);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_wake);
        delete m_ring;
        CloseHandle(m_file);
        CheckFile(m_context.Path(m_name), m_written, m_bytes);
        RemoveFile(m_context.Path(m_name));
    }

private:
    // Yields while it finds nothing during a burst; rests between bursts.
    static DWORD WINAPI Drain(void* self)
    {
        FloorRingCase& floor = *static_cast<FloorRingCase*>(self);
        while (!floor.m_stop.load()) {
            if (!floor.m_active.load())
                WaitForSingleObject(floor.m_wake, INFINITE);
            else if (!floor.m_ring->DrainOnce())
                SwitchToThread();
        }
        while (floor.m_ring->DrainOnce()) {
        }
        return 0;
    }

    const BenchContext& m_context;
    Message m_message;
    int m_burst;
    std::string m_name;
    std::vector<char> m_line;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    CFloorRing* m_ring = NULL;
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
