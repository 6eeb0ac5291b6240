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
    return !m_process.IsValid() || WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0;
}

long StartedProgram::Wait(DWORD deadlineMs)
{
    if (!m_process.IsValid())
        return -1;
    ProgramEnd end = WaitForProgramEnd(m_process.Get(), deadlineMs);
    return end.kind == ProgramEnd::kEnded ? end.code : -1;
}

long StartedProgram::Terminate(UINT code, DWORD deadlineMs)
{
    if (!m_process.IsValid())
        return -1;
    TerminateProcess(m_process.Get(), code);
    if (WaitForSingleObject(m_process.Get(), deadlineMs) != WAIT_OBJECT_0)
        return -1;
    DWORD exitCode = 0;
    return GetExitCodeProcess(m_process.Get(), &exitCode) ? static_cast<long>(exitCode) : -1;
}
