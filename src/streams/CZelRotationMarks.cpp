/*
 * A ring between one producer and one drain, indexed by two running counters whose difference is
 * the number of pending marks.
 */
#include "streams/CZelRotationMarks.h"

#include "common/HotPath.h"

ZEL_HOT void CZelRotationMarks::Put(unsigned long long position)
{
    unsigned put = m_put.load(std::memory_order_relaxed);
    if (put - m_taken.load() >= kSlots)
        return;
    m_marks[put % kSlots] = position;
    // Released after the slot is written, so the drain never sees the count without its position.
    m_put.store(put + 1, std::memory_order_release);
}

bool CZelRotationMarks::Next(unsigned long long readPosition, unsigned long long* untilMark)
{
    for (;;) {
        unsigned taken = m_taken.load(std::memory_order_relaxed);
        if (taken == m_put.load(std::memory_order_acquire))
            return false;
        unsigned long long mark = m_marks[taken % kSlots];
        // Read at 500, a mark at 520 gives 20.
        if (mark >= readPosition) {
            *untilMark = mark - readPosition;
            return true;
        }
        m_taken.store(taken + 1, std::memory_order_release);
    }
}

void CZelRotationMarks::Take()
{
    m_taken.store(m_taken.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
