#pragma once

#include "BusyExitRun.h"

#include <map>
#include <string>

// The runs of one side of an exit loop (the host on zellog, or a control), counted by how
// they ended, with the codes of the crashes.
class BusyRunTally {
public:
    void Add(const BusyRun& run);

    int Runs() const { return m_runs; }
    int Count(BusyRun::Outcome outcome) const;
    // Crashes that showed Wine's fd assertion, and the others.
    int WineFdAssertions() const { return m_wineFdAssertions; }
    int OtherCrashes() const { return Count(BusyRun::kCrashed) - m_wineFdAssertions; }

    // "8 runs: 7 clean, 1 crashed (0xC0000029 x1), 0 hung, 0 records wrong"
    std::string Describe() const;
    // The crash codes: "0xC0000029 x3, 0x00000001 x1", or "-".
    std::string Codes() const;

private:
    int m_runs = 0;
    std::map<BusyRun::Outcome, int> m_outcomes;
    std::map<long, int> m_crashCodes;
    int m_wineFdAssertions = 0;
};
