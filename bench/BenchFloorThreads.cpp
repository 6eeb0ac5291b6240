// The floor of one asynchronous log shared by several threads: what the least design of a
// formatting caller, a bounded buffer of zellog's channel size and one thread that writes
// it can do when 1, 2, 4 or 8 threads write at once. Two shapes:
//
// - floor_shared_ring: one ring that all threads fill, as one channel per log does. A
//   producer formats its line on its own stack, claims its bytes with one compare-exchange
//   of the ring's claim position, copies them in, and publishes them once the claims before
//   it are published, so the drain sees whole lines in the order of their claims. No lock
//   and no sleep: the least a shared ring can cost.
// - floor_thread_lanes: a ring of one producer per thread (the same bytes in all, shared
//   out), which one thread drains in turn. Nothing is shared between producers, and the
//   file then holds each thread's lines in order but no order among the threads.
//
// Bytes go in with zellog's own copy (CopyBytes), as in the floor of one producer, whose
// ring (BenchFloorRing.h) each lane is.
// Either way the file is open before the timing starts and stays open, and the drain
// thread never sleeps while the threads write (it yields when it finds nothing). The
// timing runs from the threads' start until the last byte is in the file, as zellog's
// runs until its log is given back.
#include "BenchCases.h"
#include "BenchFloorRing.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const size_t kLineRoom = 128;

// The shared ring's bytes and the copy into it and out of it, wrapping at its end.
class CRingBytes {
public:
    explicit CRingBytes(size_t size) : m_size(size), m_bytes(new char[size]) {}

    size_t Size() const { return m_size; }
    void CopyIn(unsigned long long position, const char* data, size_t size)
    {
        size_t at = static_cast<size_t>(position % m_size);
        size_t first = size < m_size - at ? size : m_size - at;
        CopyBytes(&m_bytes[at], data, first);
        CopyBytes(&m_bytes[0], data + first, size - first);
    }
    // Writes the bytes from read to write, one WriteFile per contiguous run; false when
    // one failed or wrote fewer.
    bool WriteOut(HANDLE file, unsigned long long read, unsigned long long write) const
    {
        bool written = true;
        while (read < write) {
            size_t at = static_cast<size_t>(read % m_size);
            size_t part = static_cast<size_t>(write - read) < m_size - at ? static_cast<size_t>(write - read)
                                                                          : m_size - at;
            written &= WriteWhole(file, &m_bytes[at], part);
            read += part;
        }
        return written;
    }

private:
    size_t m_size;
    std::unique_ptr<char[]> m_bytes;
};

// All producers in one ring.
class CSharedRing {
public:
    explicit CSharedRing(int) : m_ring(kZelChannelBytes) {}

    void Put(int, const char* line, size_t size)
    {
        unsigned long long claim = m_claim.load(std::memory_order_relaxed);
        for (;;) {
            if (claim + size > m_read.load(std::memory_order_acquire) + m_ring.Size()) {
                SwitchToThread();
                claim = m_claim.load(std::memory_order_relaxed);
            } else if (m_claim.compare_exchange_weak(claim, claim + size, std::memory_order_relaxed)) {
                break;
            }
        }
        m_ring.CopyIn(claim, line, size);
        for (int round = 0; m_published.load(std::memory_order_acquire) != claim; ++round) {
            if (round < 1000)
                YieldProcessor();
            else
                SwitchToThread();
        }
        m_published.store(claim + size, std::memory_order_release);
    }
    bool DrainOnce(HANDLE file)
    {
        unsigned long long read = m_read.load(std::memory_order_relaxed);
        unsigned long long published = m_published.load(std::memory_order_acquire);
        if (published == read)
            return false;
        // Taken out even when the write failed, so that no producer waits on the bytes.
        if (!m_ring.WriteOut(file, read, published))
            m_failed.store(true, std::memory_order_relaxed);
        m_read.store(published, std::memory_order_release);
        return true;
    }
    bool Failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    CRingBytes m_ring;
    alignas(64) std::atomic<unsigned long long> m_claim{0};
    alignas(64) std::atomic<unsigned long long> m_published{0};
    alignas(64) std::atomic<unsigned long long> m_read{0};
    std::atomic<bool> m_failed{false};
};

// A ring of one producer per thread.
class CThreadLanes {
public:
    explicit CThreadLanes(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_lanes.emplace_back(new CFloorRing(kZelChannelBytes / static_cast<unsigned long>(threads)));
    }

    void Put(int thread, const char* line, size_t size) { m_lanes[thread]->Put(line, size); }
    bool DrainOnce(HANDLE file)
    {
        bool any = false;
        for (const std::unique_ptr<CFloorRing>& lane : m_lanes)
            any |= lane->DrainOnce(file);
        return any;
    }
    bool Failed() const
    {
        for (const std::unique_ptr<CFloorRing>& lane : m_lanes)
            if (lane->Failed())
                return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<CFloorRing>> m_lanes;
};

template <typename Buffer>
class FloorThreadsCase : public BenchCase {
public:
    FloorThreadsCase(const BenchContext& context, int threads, int totalRecords, const char* name)
        : m_context(context), m_threads(threads), m_perThread(totalRecords / threads), m_name(name)
    {
    }
    Figures Sample() override
    {
        std::string name = m_name + "_" + std::to_string(m_threads) + "_" + std::to_string(m_rep++) + ".log";
        HANDLE file = OpenLikeZellog(m_context.Path(name));
        if (file == INVALID_HANDLE_VALUE)
            return Figures();
        Buffer buffer(m_threads);
        std::atomic<bool> writing{true};
        std::thread drain([&] {
            while (writing.load())
                if (!buffer.DrainOnce(file))
                    SwitchToThread();
            while (buffer.DrainOnce(file)) {
            }
        });
        Message message = Message::Standard();
        double seconds = TimeThreads(
            m_threads,
            [&](int t) {
                char line[kLineRoom];
                for (int i = t * m_perThread; i < (t + 1) * m_perThread; ++i)
                    buffer.Put(t, line, FormatText(line, sizeof(line), message.LineFormat(), i, message.Text()));
            },
            [&] {
                writing.store(false);
                drain.join();
            });
        CloseHandle(file);
        if (buffer.Failed()) {
            Note("%s: a WriteFile into %s failed", m_name.c_str(), name.c_str());
            RemoveFile(m_context.Path(name));
            return Figures();
        }
        CheckThreadFiles(m_context, std::vector<std::string>(1, name), m_threads, m_perThread);
        RemoveFile(m_context.Path(name));
        return One(m_threads * m_perThread / seconds);
    }

private:
    const BenchContext& m_context;
    int m_threads;
    int m_perThread;
    std::string m_name;
    int m_rep = 0;
};

} // namespace

CasePtr FloorSharedRingThreads(const BenchContext& context, int threads, int totalRecords)
{
    return CasePtr(new FloorThreadsCase<CSharedRing>(context, threads, totalRecords, "floor_shared_ring"));
}

CasePtr FloorThreadLanes(const BenchContext& context, int threads, int totalRecords)
{
    return CasePtr(new FloorThreadsCase<CThreadLanes>(context, threads, totalRecords, "floor_thread_lanes"));
}
