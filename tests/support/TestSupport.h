#pragma once

#include "common/Win32.h"

#include <functional>
#include <string>
#include <vector>

// A fresh folder under the Windows temporary folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path in UTF-8, ending in a backslash.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// File helpers on UTF-8 paths.
bool FileExists(const std::string& pathUtf8);
std::string ReadFileBytes(const std::string& pathUtf8);
void WriteFileBytes(const std::string& pathUtf8, const std::string& bytes);
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

bool EndsWith(const std::string& text, const std::string& tail);

// Asks done every 2 ms until it says yes; false when it has not by the deadline.
bool WaitUntil(const std::function<bool()>& done, DWORD deadlineMs);

// Waits until the file holds exactly this many bytes; false when it does not by the
// deadline. An asynchronous log's file grows as its writer drains.
bool WaitForFileSize(const std::string& pathUtf8, unsigned long long bytes, DWORD deadlineMs);

// The folder that holds the running test program, with its final backslash.
std::string ProgramFolder();

// zellog.dll loaded from beside the test program, freed at the end.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name = "zellog.dll");
    ~LoadedLibrary();

    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    HMODULE Get() const { return m_module; }
    // The export cast to its function type (through void*, which -Wcast-function-type allows).
    template <typename Fn>
    Fn Proc(const char* name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }
    // Unloads now; the destructor then does nothing.
    void Free();

private:
    HMODULE m_module;
};

// The names (UTF-8) of the entries of a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folderUtf8);

// How a program run with a deadline ended: it could not start, it had not ended by the
// deadline (it is then terminated), or it ended with the code given. The code is -1 for
// every kind but kEnded, so a caller that wants only the code reads it alone.
struct ProgramEnd {
    enum Kind { kNotStarted, kPastDeadline, kEnded };
    Kind kind;
    long code;
};

// Starts a program from beside the test program with the arguments given (quoted as they
// must be), in that folder; its process handle, or null. Given input and output, the
// program has them as its standard input and output, this process's error output, and
// inherits every inheritable handle.
HANDLE StartProgram(const std::string& program, const std::string& arguments, HANDLE input = NULL,
                    HANDLE output = NULL);
// Waits at most deadlineMs for the process to end; past it, terminates it.
ProgramEnd WaitForProgramEnd(HANDLE process, DWORD deadlineMs);
// Runs such a program and waits for its end at most deadlineMs.
ProgramEnd RunProgramToEnd(const std::string& program, const std::string& arguments, DWORD deadlineMs);
// The same, as its exit code, or -1 when it did not start or end.
long RunProgram(const std::string& program, const std::string& arguments, DWORD deadlineMs);

// The format as it is, out of the compiler's sight: the header's format check follows
// literals, and some tests pass formats it refuses (empty, malformed) on purpose.
const char* Unchecked(const char* format);

// Runs work on a thread of its own and waits for it at most timeoutMs. Returns false
// when the work has not finished by then (the thread is left running).
bool RunWithDeadline(std::function<void()> work, DWORD timeoutMs);
