/*
 * Counts runs by outcome and crashes by exit code, and puts both into one line of text. Add is the
 * only place that changes the counts; the other methods read them.
 */
#include "BusyRunTally.h"

void BusyRunTally::Add(const BusyRun& run)
{
    ++m_runs;
    ++m_outcomes[run.outcome];
    // The assertion is counted for crashes only, so OtherCrashes cannot fall below zero.
    if (run.outcome == BusyRun::kCrashed) {
        ++m_crashCodes[run.code];
        if (run.wineFdAssertion)
            ++m_wineFdAssertions;
    }
}

int BusyRunTally::Count(BusyRun::Outcome outcome) const
{
    // Uses find because operator[] would insert, which a const method cannot do; an outcome not
    // seen yet counts as 0.
    auto found = m_outcomes.find(outcome);
    return found == m_outcomes.end() ? 0 : found->second;
}

std::string BusyRunTally::Codes() const
{
    std::string codes;
    // Codes come in the order of signed long, so 0xC0000029, being negative, stands before
    // 0x00000001.
    for (const auto& code : m_crashCodes) {
        codes += (codes.empty() ? "" : ", ") + ExitCodeText(code.first) + " x" + std::to_string(code.second);
    }
    return codes.empty() ? "-" : codes;
}

std::string BusyRunTally::Describe() const
{
    std::string text = std::to_string(m_runs) + " runs: " + std::to_string(Count(BusyRun::kClean)) + " clean, " +
                       std::to_string(Count(BusyRun::kCrashed)) + " crashed";
    if (Count(BusyRun::kCrashed) > 0)
        text += " (" + Codes() + ")";
    text += ", " + std::to_string(Count(BusyRun::kHung)) + " hung, " + std::to_string(Count(BusyRun::kRecordsWrong)) +
            " records wrong";
    if (Count(BusyRun::kNotStarted) > 0)
        text += ", " + std::to_string(Count(BusyRun::kNotStarted)) + " not started";
    return text;
}
