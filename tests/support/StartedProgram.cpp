/*
 * Keeps the process handle that StartProgram returns; a program that did not start counts as
 * ended, with code -1.
 */
#include "support/StartedProgram.h"

#include "support/TestSupport.h"

StartedProgram::StartedProgram(const std::string& program, const std::string& arguments)
{
    m_process.Reset(StartProgram(program, arguments));
}

StartedProgram::~StartedProgram()
{
    if (m_process.IsValid() && !HasEnded())
        Terminate(99, 10000);
}

bool StartedProgram::HasEnded() const
{
    // A timeout of 0 only polls and does not block.
    return !m_process.IsValid() || WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0;
}

long StartedProgram::Wait(DWORD deadlineMs)
{
    if (!m_process.IsValid())
        return -1;
    return WaitForProgramEnd(m_process.Get(), deadlineMs).code;
}

long StartedProgram::Terminate(UINT code, DWORD deadlineMs)
{
    if (!m_process.IsValid())
        return -1;
    // Termination is asynchronous, so the wait must follow before the exit code is read.
    TerminateProcess(m_process.Get(), code);
    return WaitForProgramEnd(m_process.Get(), deadlineMs).code;
}
