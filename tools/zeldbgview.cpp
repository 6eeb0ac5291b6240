// zeldbgview: runs a command under the debugger and prints each debugger message it
// emits (OutputDebugString) on a line of its own, escaped so that the message's exact
// bytes can be read back: \r \n \t \\ and \xNN for other control bytes and bytes from
// 0x7F up. An empty message is an empty line. Returns the command's exit code.
//
//   zeldbgview.exe command [arguments...]
#include "DebugMessageCapture.h"

#include <stdio.h>
#include <wchar.h>

#include <string>

namespace {

const int kUsageExit = 2;
const int kStartFailedExit = 1;

void PrintUsage(FILE* to)
{
    fputs("usage: zeldbgview.exe command [arguments...]\n"
          "Runs the command under the debugger and prints each of its debugger messages on a\n"
          "line of its own, with \\r \\n \\t \\\\ and \\xNN escapes for the bytes that are not\n"
          "printable ASCII. Exits with the command's exit code (1 if it cannot be started).\n",
          to);
}

// The command line after our own program name, passed on exactly as it was typed, so
// that the command's quoting survives. The program name ends at the closing quote when
// it starts with one, otherwise at the first blank, as the runtime splits it.
std::wstring CommandAfterProgramName(const wchar_t* line)
{
    const wchar_t* at = line;
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"')
            ++at;
        if (*at == L'"')
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            ++at;
    }
    while (*at == L' ' || *at == L'\t')
        ++at;
    return at;
}

} // namespace

int main()
{
    std::wstring command = CommandAfterProgramName(GetCommandLineW());
    if (command.empty()) {
        PrintUsage(stderr);
        return kUsageExit;
    }
    if (command == L"/?" || command == L"-h" || command == L"--help") {
        PrintUsage(stdout);
        return 0;
    }

    DebugMessageCapture capture([](const std::string& message) {
        std::string line = DebugMessageCapture::Escape(message);
        line += '\n';
        fputs(line.c_str(), stdout);
        fflush(stdout);
    });
    if (!capture.Run(command)) {
        fwprintf(stderr, L"zeldbgview: cannot start %ls (error %lu)\n", command.c_str(), capture.StartError());
        return kStartFailedExit;
    }
    return static_cast<int>(capture.ExitCode());
}
