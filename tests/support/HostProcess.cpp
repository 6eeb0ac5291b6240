/*
 * Runs a program with its input and output on pipes and talks to it in lines: Ask sends a command
 * and waits for one line of answer, End sends a last command and collects the exit code. An
 * invalid m_process marks a host that never started, was ended for not answering, or has quit;
 * later calls then return at once.
 */
#include "support/HostProcess.h"

#include "support/TestSupport.h"

namespace {

// Ends of a pipe that the child inherits; the parent's own end is made private after.
bool MakePipe(CKernelHandle* read, CKernelHandle* write)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE r = NULL, w = NULL;
    if (!CreatePipe(&r, &w, &inherit, 0))
        return false;
    read->Reset(r);
    write->Reset(w);
    return true;
}

} // namespace

HostProcess::HostProcess(const std::string& program, const std::string& arguments)
{
    CKernelHandle childInput, childOutput;
    // When a pipe cannot be made, m_process stays empty, so Ask returns an empty string and End
    // returns -1.
    if (!MakePipe(&childInput, &m_input) || !MakePipe(&m_output, &childOutput))
        return;
    // Must come before the start: a child that inherited the writing end of its own input would
    // hold that pipe open, and closing m_input in End would not give it an end of file.
    SetHandleInformation(m_input.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_output.Get(), HANDLE_FLAG_INHERIT, 0);
    m_process.Reset(StartProgram(program, arguments, childInput.Get(), childOutput.Get()));
}

HostProcess::~HostProcess()
{
    if (m_process.IsValid())
        Quit();
}

std::string HostProcess::Ask(const std::string& command, DWORD deadlineMs)
{
    std::string line = command + "\n";
    DWORD written = 0;
    // Failure is an empty string, so an answer that is an empty line cannot be told from it.
    if (!m_process.IsValid() || !WriteFile(m_input.Get(), line.data(), static_cast<DWORD>(line.size()), &written, NULL))
        return std::string();
    std::string answer;
    if (ReadLine(&answer, deadlineMs))
        return answer;
    // Its test has failed; the asks that follow fail at once rather than each wait.
    TerminateProcess(m_process.Get(), 99);
    WaitForSingleObject(m_process.Get(), deadlineMs);
    m_process.Reset();
    return std::string();
}

// Polls rather than blocks, so that the deadline holds whatever the host does.
bool HostProcess::ReadLine(std::string* line, DWORD deadlineMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        // Bytes kept from earlier reads are searched first, as one read may bring several lines:
        // "a\r\nb\n" gives "a" now and leaves "b\n" for the next call.
        size_t end = m_unread.find('\n');
        if (end != std::string::npos) {
            *line = m_unread.substr(0, end);
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            m_unread.erase(0, end + 1);
            return true;
        }
        DWORD available = 0;
        // Fails once the host's end is closed and the pipe is empty, which ends the wait before
        // the deadline.
        if (!PeekNamedPipe(m_output.Get(), NULL, 0, NULL, &available, NULL))
            return false;
        if (available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            // Asks for no more than the peek reported, so the read does not block.
            if (!ReadFile(m_output.Get(), &chunk[0], available, &got, NULL))
                return false;
            m_unread.append(chunk, 0, got);
            continue;
        }
        // The unsigned difference holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        if (GetTickCount() - start >= deadlineMs)
            return false;
        Sleep(1);
    }
}

long HostProcess::Quit(DWORD deadlineMs)
{
    return End("quit", deadlineMs);
}

long HostProcess::End(const std::string& command, DWORD deadlineMs)
{
    if (!m_process.IsValid())
        return -1;
    std::string line = command + "\n";
    DWORD written = 0;
    // The result is not looked at, since a host that has already ended still has an exit code to
    // collect.
    WriteFile(m_input.Get(), line.data(), static_cast<DWORD>(line.size()), &written, NULL);
    m_input.Reset();
    long code = WaitForProgramEnd(m_process.Get(), deadlineMs).code;
    m_process.Reset();
    return code;
}
