#pragma once

#include "HostRun.h"
#include "TestSupport.h"

#include <string>

// Runs of the busy exit host on a zellog DLL (reliability/exit/ExitHost.cpp, mode busy)
// and of its control without zellog (reliability/exit/ExitControl.cpp), each in a folder
// of its own, and how each ended.

// The load of both: the host's asynchronous logs and threads writing into them; the
// control's threads writing files of their own and threads spinning.
const int kBusyLogs = 24;
const int kBusyThreads = 6;

struct BusyEnding {
    const char* title;
    const char* ending; // the programs' word for it
    long code;          // the exit code the program ends with
    const char* extra;  // further arguments of the host: "maxkb=16" rotates its logs
};

// ExitProcess, exit(), a return from main, and ExitProcess while the logs rotate (the
// control has no rotation and ends by ExitProcess).
extern const BusyEnding kBusyEndings[4];

struct BusyRun {
    enum Outcome { kClean, kCrashed, kHung, kRecordsWrong, kNotStarted };
    Outcome outcome;
    long code;         // the exit code, when the program ended
    std::string fault; // kRecordsWrong: the first fault found in the logs
    // Wine's own assertion in server_get_unix_fd was seen on the run's error output.
    bool wineFdAssertion;
};

// exit_host.exe on the DLL given, busy for the time given, then ended the ending's way;
// when it ends with the ending's code, its logs are checked (support/BusyLogCheck.h).
// extra: further arguments of the host beside the ending's ("probe").
BusyRun RunBusyHost(const TempFolder& folder, const std::string& dll, const BusyEnding& ending, int milliseconds,
                    const std::string& extra, DWORD deadlineMs);

// exit_control.exe, busy for the time given, then ended the ending's way. exitWrite: it
// opens and writes a file while the process ends, after the other threads were ended,
// as the library's final drain does.
BusyRun RunBusyControl(const TempFolder& folder, const BusyEnding& ending, int milliseconds, bool exitWrite,
                       DWORD deadlineMs);

// An exit code as Windows names them: "0xC0000029".
std::string ExitCodeText(long code);

// "clean", "crashed", "hung", "records wrong", "not started".
const char* OutcomeName(BusyRun::Outcome outcome);
