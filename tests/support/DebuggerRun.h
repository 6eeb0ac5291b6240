#pragma once

#include "common/Win32.h"

#include <string>
#include <vector>

// What a debugger saw of one program run: every debugger message as exact bytes.
struct DebuggerRun {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;
    std::vector<std::string> messages;
};

// Runs a program from the test program's own folder under the debugger, with the
// arguments as one command-line text, and ends it if it runs longer than a minute.
DebuggerRun RunUnderDebugger(const std::string& program, const std::string& arguments);
