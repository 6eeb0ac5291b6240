#pragma once

// How a thread waits for another that is about to finish something short (a record, a
// write handed over): it spins for a moment, then yields the processor, and only then
// sleeps, which under Wine costs tens of microseconds to come back from. The library's
// one policy for it.
class CBackoff {
public:
    CBackoff() : m_round(0) {}

    // One round of waiting. False when waiting can no longer help: the process is ending,
    // and the thread waited for is gone. Sleeps a millisecond a round once past spinning
    // and yielding, unless the caller sleeps its own way (SpinOrYield).
    bool Pause();
    // Pause without the sleep: false once spinning and yielding are over, or while the
    // process ends.
    bool SpinOrYield();
    // Spin only: false once the spinning is over, or while the process ends. For a wait
    // whose waker wakes its sleepers (a CWaitPoint): there a yield only delays, as on a
    // busy machine it can give the processor away for a whole time slice.
    bool Spin();

private:
    // Spinning and yielding are over: from now on a round would sleep.
    bool Sleeping() const;

    int m_round;
};
