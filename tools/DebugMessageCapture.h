#pragma once

#include "common/Win32.h"

#include <functional>
#include <string>

// Runs a program under the debugger and hands over every debugger message it emits
// (OutputDebugString), as the exact bytes of the message, in order, with the thread that
// sent it. Used by the viewer zeldbgview and by tests that need to see what a debugger
// sees.
class DebugMessageCapture {
public:
    typedef std::function<void(DWORD threadId, const std::string& message)> MessageHandler;

    explicit DebugMessageCapture(MessageHandler onMessage);

    DebugMessageCapture(const DebugMessageCapture&) = delete;
    DebugMessageCapture& operator=(const DebugMessageCapture&) = delete;

    // Starts the command line (program and arguments, as CreateProcess takes them) and
    // serves its debug events until it ends. With a timeout, a program still running
    // when it passes is ended, and TimedOut() tells so. False when the program could
    // not be started: StartError() then holds the Windows error.
    bool Run(const std::wstring& commandLine, DWORD timeoutMs = INFINITE);

    DWORD ExitCode() const { return m_exitCode; }
    DWORD StartError() const { return m_startError; }
    bool TimedOut() const { return m_timedOut; }

    // The message as one printable ASCII line: control bytes and bytes from 0x7F up as
    // \r, \n, \t or \xNN, and the backslash itself as \\.
    static std::string Escape(const std::string& message);

private:
    void ServeEvents(HANDLE process, DWORD timeoutMs);
    static std::string ReadMessage(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info);

    MessageHandler m_onMessage;
    DWORD m_exitCode;
    DWORD m_startError;
    bool m_timedOut;
};
