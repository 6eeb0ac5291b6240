// zeldbgview: runs a command under the debugger and prints each debugger message it
// emits (OutputDebugString) on a line of its own, escaped so that the message's exact
// bytes can be read back: \r \n \t \\ and \xNN for other control bytes and bytes from
// 0x7F up. An empty message is an empty line. With --records, the messages of each
// thread are joined into the lines they make, up to each CR LF: one line per record.
// A debugger message cannot hold a zero byte: zellog sends a piece with zero bytes (binary
// data) as the runs between them, one message each, without the zeros.
// Returns the command's exit code.
//
//   zeldbgview.exe [--records] command [arguments...]
#include "DebugMessageCapture.h"
#include "RecordJoiner.h"

#include <stdio.h>
#include <wchar.h>

#include <string>

namespace {

const int kUsageExit = 2;
const int kStartFailedExit = 1;

void PrintUsage(FILE* to)
{
    fputs("usage: zeldbgview.exe [--records] command [arguments...]\n"
          "Runs the command under the debugger and prints each of its debugger messages on a\n"
          "line of its own, with \\r \\n \\t \\\\ and \\xNN escapes for the bytes that are not\n"
          "printable ASCII. With --records, joins each thread's messages into one line up to\n"
          "each CR LF, so that a record's pieces make one line.\n"
          "A debugger message ends at a zero byte, so zellog sends binary data that holds zero\n"
          "bytes as the runs between them, one message each, and the zero bytes are lost: a\n"
          "record reads as its file has it without them (the file keeps every byte).\n"
          "Exits with the command's exit code (1 if it cannot be started).\n",
          to);
}

void PrintLine(const std::string& bytes)
{
    std::string line = DebugMessageCapture::Escape(bytes);
    line += '\n';
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

// Takes the option off the front of the command when it is there, with the blanks after it.
bool TakeOption(std::wstring& command, const std::wstring& option)
{
    if (command.compare(0, option.size(), option) != 0)
        return false;
    size_t after = option.size();
    if (after < command.size() && command[after] != L' ' && command[after] != L'\t')
        return false;
    while (after < command.size() && (command[after] == L' ' || command[after] == L'\t'))
        ++after;
    command.erase(0, after);
    return true;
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
    if (command == L"/?" || command == L"-h" || command == L"--help") {
        PrintUsage(stdout);
        return 0;
    }
    const bool records = TakeOption(command, L"--records");
    if (command.empty()) {
        PrintUsage(stderr);
        return kUsageExit;
    }

    RecordJoiner joiner(PrintLine);
    DebugMessageCapture capture([records, &joiner](DWORD threadId, const std::string& message) {
        if (records)
            joiner.Add(threadId, message);
        else
            PrintLine(message);
    });
    if (!capture.Run(command)) {
        fwprintf(stderr, L"zeldbgview: cannot start %ls (error %lu)\n", command.c_str(), capture.StartError());
        return kStartFailedExit;
    }
    joiner.Finish();
    return static_cast<int>(capture.ExitCode());
}
