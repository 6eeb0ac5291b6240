#pragma once

#include <atomic>

// The channel positions before which an asynchronous log's file rotates, oldest first:
// put by the producer, taken by the drain. Each starts a record that needs a file of its
// own, and the smallest size is 1 KiB, so a channel-full of bytes holds far fewer marks
// than there are slots; a full list leaves the file to grow instead.
class CZelRotationMarks {
public:
    CZelRotationMarks() : m_marks(), m_put(0), m_taken(0) {}

    CZelRotationMarks(const CZelRotationMarks&) = delete;
    CZelRotationMarks& operator=(const CZelRotationMarks&) = delete;

    // The producer's: the bytes from this position on start a new file.
    void Put(unsigned long long position);
    // The drain's: true when a mark is pending, with the bytes before it. Marks the drain
    // has passed without reaching them (their bytes were dropped or written at exit) are
    // given up.
    bool Next(unsigned long long readPosition, unsigned long long* untilMark);
    // The drain's: the mark Next found is done with.
    void Take();

    // How many marks were ever put; and the place of the mark Next found in that count.
    // The large record keeps the first (see CZelLargeRecord), so that the drain knows
    // whether a mark at its position came before it or after.
    unsigned PutCount() const { return m_put.load(std::memory_order_acquire); }
    unsigned NextIndex() const { return m_taken.load(std::memory_order_relaxed); }

private:
    static const unsigned kSlots = 64;

    unsigned long long m_marks[kSlots];
    std::atomic<unsigned> m_put;
    std::atomic<unsigned> m_taken;
};
