#include "DebugMessageCapture.h"

#include "common/ScopedHandle.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const SIZE_T kPageSize = 4096;
// A message longer than this is cut: only a damaged debuggee sends such a string.
const size_t kMaxMessageBytes = 64 * 1024 * 1024;
// After the deadline the program is ended; its last events must come within this.
const DWORD kEndingGraceMs = 10000;

// Reads the elements of a zero-terminated string in another process, up to that zero.
// The length in the debug event is a 16-bit count and so wraps for long messages; the
// zero is what ends the string. Reads never cross a page boundary, so a string that
// ends just before an unreadable page is read whole.
template <typename Char>
std::basic_string<Char> ReadRemoteString(HANDLE process, const void* address)
{
    std::basic_string<Char> text;
    ULONG_PTR at = reinterpret_cast<ULONG_PTR>(address);
    char chunk[kPageSize];
    std::string pending;
    while (text.size() * sizeof(Char) < kMaxMessageBytes) {
        SIZE_T room = kPageSize - (at % kPageSize);
        SIZE_T got = 0;
        if (!ReadProcessMemory(process, reinterpret_cast<const void*>(at), chunk, room, &got) || got == 0)
            break;
        at += got;
        pending.append(chunk, got);
        size_t whole = pending.size() / sizeof(Char);
        for (size_t i = 0; i < whole; ++i) {
            Char c;
            memcpy(&c, pending.data() + i * sizeof(Char), sizeof(Char));
            if (c == 0)
                return text;
            text.push_back(c);
        }
        pending.erase(0, whole * sizeof(Char));
    }
    return text;
}

} // namespace

DebugMessageCapture::DebugMessageCapture(MessageHandler onMessage)
    : m_onMessage(onMessage), m_exitCode(0), m_startError(0), m_timedOut(false)
{
}

bool DebugMessageCapture::Run(const std::wstring& commandLine, DWORD timeoutMs)
{
    m_exitCode = 0;
    m_startError = 0;
    m_timedOut = false;

    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    if (!CreateProcessW(NULL, line.data(), NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &startup,
                        &info)) {
        m_startError = GetLastError();
        return false;
    }
    CKernelHandle process(info.hProcess);
    CKernelHandle thread(info.hThread);
    ServeEvents(process.Get(), timeoutMs);
    DWORD code = 0;
    if (GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE)
        m_exitCode = code;
    return true;
}

void DebugMessageCapture::ServeEvents(HANDLE process, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    bool ending = false;
    for (;;) {
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE || ending) {
            DWORD limit = ending ? timeoutMs + kEndingGraceMs : timeoutMs;
            DWORD spent = GetTickCount() - start;
            wait = spent < limit ? limit - spent : 0;
        }
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, wait)) {
            if (ending)
                return;
            // Past the deadline: end the program and serve the events of its ending.
            m_timedOut = true;
            ending = true;
            TerminateProcess(process, ERROR_TIMEOUT);
            continue;
        }

        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The image file handle is the debugger's to close; the process and thread
            // handles of the event are closed by the system.
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            if (m_onMessage)
                m_onMessage(event.dwThreadId, ReadMessage(process, event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            // Breakpoints (the loader's first one included) are the debugger's; every
            // other exception goes back to the program's own handlers.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            m_exitCode = event.u.ExitProcess.dwExitCode;
            return;
        }
    }
}

std::string DebugMessageCapture::ReadMessage(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    if (!info.fUnicode)
        return ReadRemoteString<char>(process, info.lpDebugStringData);
    std::wstring wide = ReadRemoteString<wchar_t>(process, info.lpDebugStringData);
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, NULL, NULL);
    return utf8;
}

std::string DebugMessageCapture::Escape(const std::string& message)
{
    std::string line;
    line.reserve(message.size());
    for (unsigned char c : message) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\r': line += "\\r"; break;
        case '\n': line += "\\n"; break;
        case '\t': line += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[5];
                snprintf(hex, sizeof(hex), "\\x%02X", c);
                line += hex;
            } else {
                line += static_cast<char>(c);
            }
        }
    }
    return line;
}
