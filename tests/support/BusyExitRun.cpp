/*
 * Starts the two exit programs with command lines built from the load constants and the chosen
 * ending, and turns how each ended into a BusyRun. Both runners hand the program's end to Ended,
 * which judges the exit code alone. The host's run then goes on to the log check, which can still
 * turn a clean result into kRecordsWrong.
 */
#include "BusyExitRun.h"

#include "BusyLogCheck.h"

#include <stdio.h>

// Each way of ending has a code of its own, so a program that ends by another way than asked, or
// with 0, does not pass for clean.
const BusyEnding kBusyEndings[4] = {
    {"ExitProcess", "exitprocess", 42, ""},
    {"exit", "exit", 43, ""},
    {"return", "return", 44, ""},
    {"ExitProcessWhileRotating", "exitprocess", 42, "maxkb=16"},
};

namespace {

// How the program ended is tested before its code, so the code decides only for a program that
// started and ended in time.
BusyRun Ended(const ProgramEnd& end, long expected)
{
    BusyRun run = {BusyRun::kClean, end.code, "", false};
    if (end.kind == ProgramEnd::kNotStarted)
        run.outcome = BusyRun::kNotStarted;
    else if (end.kind == ProgramEnd::kPastDeadline)
        run.outcome = BusyRun::kHung;
    else if (end.code != expected)
        run.outcome = BusyRun::kCrashed;
    return run;
}

} // namespace

BusyRun RunBusyHost(const TempFolder& folder, const std::string& dll, const BusyEnding& ending, int milliseconds,
                    const std::string& extra, DWORD deadlineMs)
{
    std::string arguments = dll + " " + FolderArgument(folder) + " busy " + std::to_string(kBusyLogs) + " " +
                            std::to_string(kBusyThreads) + " " + std::to_string(milliseconds) + " " +
                            ending.ending + " " + ending.extra + " " + extra;
    BusyRun run = Ended(RunProgramToEnd("exit_host.exe", arguments, deadlineMs), ending.code);
    // Only a run with the expected code has its logs checked; a crashed or hung one keeps that
    // outcome and an empty fault.
    if (run.outcome == BusyRun::kClean) {
        run.fault = CheckBusyFolder(folder.Path(), kBusyLogs, kBusyThreads);
        if (!run.fault.empty())
            run.outcome = BusyRun::kRecordsWrong;
    }
    return run;
}

BusyRun RunBusyControl(const TempFolder& folder, const BusyEnding& ending, int milliseconds, bool exitWrite,
                       DWORD deadlineMs)
{
    std::string arguments = FolderArgument(folder) + " " + std::to_string(kBusyLogs) + " " +
                            std::to_string(kBusyThreads) + " " + std::to_string(milliseconds) + " " + ending.ending +
                            (exitWrite ? " exitwrite" : "");
    return Ended(RunProgramToEnd("exit_control.exe", arguments, deadlineMs), ending.code);
}

std::string ExitCodeText(long code)
{
    char text[16];
    // The cast keeps the bit pattern of a negative code: -1073741783 becomes 0xC0000029.
    snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

const char* OutcomeName(BusyRun::Outcome outcome)
{
    switch (outcome) {
    case BusyRun::kClean:
        return "clean";
    case BusyRun::kCrashed:
        return "crashed";
    case BusyRun::kHung:
        return "hung";
    case BusyRun::kRecordsWrong:
        return "records wrong";
    case BusyRun::kNotStarted:
        return "not started";
    }
    return "?";
}
