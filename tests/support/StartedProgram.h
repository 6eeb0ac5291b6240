#pragma once

#include "common/ScopedHandle.h"
#include "common/Win32.h"

#include <string>

// A program from beside the test program, started with its arguments and then left to
// run while the test watches it: waited for with a deadline, or terminated when the test
// chooses. One still running when the object goes is terminated, so no run outlives its
// test.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::string& arguments);
    ~StartedProgram();

    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool IsStarted() const { return m_process.IsValid(); }
    bool HasEnded() const;
    // Its exit code, or -1 when it has not ended within the deadline (it is then
    // terminated).
    long Wait(DWORD deadlineMs);
    // Ends it now with this exit code, as another process would; its exit code after.
    long Terminate(UINT code, DWORD deadlineMs);

private:
    CKernelHandle m_process;
};
