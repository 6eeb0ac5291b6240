/*
 * Starts the program through a capture object whose callback appends each message to the result,
 * then copies out how the run ended.
 */
#include "support/DebuggerRun.h"

#include "DebugMessageCapture.h"
#include "support/TestSupport.h"

DebuggerRun RunUnderDebugger(const std::string& program, const std::string& arguments)
{
    DebuggerRun run;
    DebugMessageCapture capture([&run](DWORD, const std::string& message) { run.messages.push_back(message); });
    // Only the program path is quoted, as its folder may contain spaces.
    std::wstring line = L"\"" + Widen(ProgramFolder() + program) + L"\" " + Widen(arguments);
    run.started = capture.Run(line, 60000);
    run.timedOut = capture.TimedOut();
    run.exitCode = capture.ExitCode();
    return run;
}
