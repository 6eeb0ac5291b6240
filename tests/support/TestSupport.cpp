/*
 * Wraps the Win32 calls the tests need for text, files, folders, threads and child programs. Paths
 * come in as UTF-8, pass through Widen before a wide call and go back through Narrow. Programs and
 * libraries are looked up beside the test program by ProgramFolder. RunProgram rests on
 * RunProgramToEnd, which joins StartProgram and WaitForProgramEnd; the waits take a deadline so
 * that a hang becomes a result the test can report.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

std::wstring Widen(const std::string& utf8)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return std::wstring();
    // The first call only measures. With an explicit length no terminator is counted: a two-byte
    // "é" gives n = 1.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), NULL, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, NULL, NULL);
    return utf8;
}

namespace {

// Empties the folder depth first, because RemoveDirectoryW removes only an empty one. Failures are
// passed over, so a file still in use stays behind together with its folders.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder or its parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(search, &found));
        // An open search keeps the folder in use, so it is closed before the removal below.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    wchar_t name[64];
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one process.
    swprintf(name, 64, L"zellog-%lu-%ld-%lu", GetCurrentProcessId(), InterlockedIncrement(&counter),
             GetTickCount());
    std::wstring folder = std::wstring(base) + name;
    CreateDirectoryW(folder.c_str(), NULL);
    m_path = Narrow(folder) + "\\";
}

TempFolder::~TempFolder()
{
    std::wstring folder = Widen(m_path);
    // The stored path ends in a backslash, and RemoveTree adds its own.
    folder.pop_back();
    RemoveTree(folder);
}

bool FileExists(const std::string& pathUtf8)
{
    return GetFileAttributesW(Widen(pathUtf8).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileBytes(const std::string& pathUtf8)
{
    // Sharing with writers lets a log be read while it is still open for writing. A file that
    // cannot be opened gives the same empty string as an empty one; FileExists tells whether it is
    // there.
    HANDLE file = CreateFileW(Widen(pathUtf8).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, NULL) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

void WriteFileBytes(const std::string& pathUtf8, const std::string& bytes)
{
    HANDLE file = CreateFileW(Widen(pathUtf8).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    // A fatal assertion returns from this function only, so the calling test runs on unless it
    // checks for the failure.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << pathUtf8;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool WaitUntil(const std::function<bool()>& done, DWORD deadlineMs)
{
    // The condition is asked before the clock, so it is tried at least once even with a deadline
    // of 0. The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    for (DWORD start = GetTickCount(); !done(); Sleep(2)) {
        if (GetTickCount() - start >= deadlineMs)
            return false;
    }
    return true;
}

bool WaitForFileSize(const std::string& pathUtf8, unsigned long long bytes, DWORD deadlineMs)
{
    std::wstring path = Widen(pathUtf8);
    return WaitUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data;
            // The size must match exactly; a file that has already grown past it runs into the
            // deadline. The high half is widened before the shift, so high 1 and low 0 make
            // 4294967296.
            return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
                   ((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == bytes;
        },
        deadlineMs);
}

std::string ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring full(path, n);
    return Narrow(full.substr(0, full.find_last_of(L'\\') + 1));
}

LoadedLibrary::LoadedLibrary(const char* name)
{
    // The full path picks the copy beside the test program, not one found by the library search
    // order.
    m_module = LoadLibraryW(Widen(ProgramFolder() + name).c_str());
}

LoadedLibrary::~LoadedLibrary()
{
    Free();
}

void LoadedLibrary::Free()
{
    if (m_module) {
        FreeLibrary(m_module);
        // Cleared so that the destructor does not release the library again after an explicit
        // Free.
        m_module = NULL;
    }
}

std::vector<std::string> ListFolder(const std::string& folderUtf8)
{
    std::vector<std::string> names;
    std::wstring pattern = Widen(folderUtf8);
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Narrow(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of a folder search depends on the file system; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

DWORD WINAPI RunWork(LPVOID parameter)
{
    (*static_cast<std::function<void()>*>(parameter))();
    return 0;
}

} // namespace

const char* Unchecked(const char* format)
{
    return format;
}

bool RunWithDeadline(std::function<void()> work, DWORD timeoutMs)
{
    // The work lives on the heap: a thread still running after the deadline keeps it.
    std::function<void()>* owned = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(NULL, 0, RunWork, owned, 0, NULL);
    if (!thread) {
        delete owned;
        return false;
    }
    // A thread past its deadline is not stopped, so whatever the work refers to must outlive it.
    // Only finished work is deleted.
    bool done = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (done)
        delete owned;
    return done;
}

HANDLE StartProgram(const std::string& program, const std::string& arguments, HANDLE input, HANDLE output)
{
    std::wstring command = L"\"" + Widen(ProgramFolder() + program) + L"\" " + Widen(arguments);
    std::wstring folder = Widen(ProgramFolder());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // Either handle switches to redirection and turns on handle inheritance; the handles passed in
    // must be inheritable for the child to use them.
    bool piped = input || output;
    if (piped) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the modifiable buffer. The process
    // handle returned is the caller's to close.
    if (!CreateProcessW(NULL, &command[0], NULL, NULL, piped, 0, NULL, folder.c_str(), &startup, &process))
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

ProgramEnd WaitForProgramEnd(HANDLE process, DWORD deadlineMs)
{
    // This result stands after a missed deadline: the 99 given to TerminateProcess is not
    // reported, the code stays -1.
    ProgramEnd end = {ProgramEnd::kPastDeadline, -1};
    if (WaitForSingleObject(process, deadlineMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process, &exitCode))
            end = ProgramEnd{ProgramEnd::kEnded, static_cast<long>(exitCode)};
    } else {
        TerminateProcess(process, 99);
        // Waits for the termination to take effect, so the whole call can last up to twice the
        // deadline.
        WaitForSingleObject(process, deadlineMs);
    }
    return end;
}

ProgramEnd RunProgramToEnd(const std::string& program, const std::string& arguments, DWORD deadlineMs)
{
    HANDLE process = StartProgram(program, arguments);
    if (!process)
        return ProgramEnd{ProgramEnd::kNotStarted, -1};
    ProgramEnd end = WaitForProgramEnd(process, deadlineMs);
    CloseHandle(process);
    return end;
}

long RunProgram(const std::string& program, const std::string& arguments, DWORD deadlineMs)
{
    // The code alone cannot tell a program that did not start from one past its deadline, both
    // being -1; RunProgramToEnd keeps them apart.
    return RunProgramToEnd(program, arguments, deadlineMs).code;
}
