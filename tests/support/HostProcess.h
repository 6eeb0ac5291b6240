#pragma once

#include "common/ScopedHandle.h"
#include "common/Win32.h"

#include <string>

// A host program from beside the test program, its standard input and output on pipes,
// that a test drives one command line at a time and that answers each with one line.
// Every answer is waited for with a deadline, and a host that has not ended when the
// object goes is ended, so a host that hangs fails its test instead of blocking the run.
class HostProcess {
public:
    static const DWORD kAnswerMs = 30000;

    HostProcess(const std::string& program, const std::string& arguments);
    ~HostProcess();

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool IsStarted() const { return m_process.IsValid(); }

    // The host's answer to the command, without its line end; empty when none came
    // within the deadline (the host is then ended) or the host has ended.
    std::string Ask(const std::string& command, DWORD deadlineMs = kAnswerMs);

    // Sends "quit" and waits for the end: the exit code, or -1 when it did not end within
    // the deadline (it is then terminated).
    long Quit(DWORD deadlineMs = kAnswerMs);
    // The same with a command that ends the host without an answer.
    long End(const std::string& command, DWORD deadlineMs = kAnswerMs);

private:
    bool ReadLine(std::string* line, DWORD deadlineMs);

    CKernelHandle m_process;
    CKernelHandle m_input;
    CKernelHandle m_output;
    // What was read after the last answer's line end.
    std::string m_unread;
};
