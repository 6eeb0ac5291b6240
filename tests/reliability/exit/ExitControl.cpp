// The control of the busy exit, without zellog: the load of the busy host (ExitHost.cpp)
// made with plain Win32 calls and ended the same ways, so that a loop can tell the
// system's own failures at a process's end from the library's.
//
//   exit_control <folder> <files> <spinners> <milliseconds> <exitprocess|exit|return>
//                [exitwrite]
//       <files> threads each open, write, flush and close a file of their own (c<i>.txt)
//       without pause, and <spinners> threads format records on their stack without pause;
//       after the time the process ends the given way. With exitwrite, a fiber-storage
//       callback of the main thread, which the system calls while the process ends, after
//       it has ended every other thread and before any DLL is told, opens a fresh file and
//       writes a line into it (exit.txt), as the library's final drain does.
//
// With exitwrite it shows a fault of Wine 8.0 (dlls/ntdll/unix/server.c). The first use
// of a handle fetches its file descriptor from the server, which sends it over the one
// socket that all of a process's threads share; the thread then takes it from there,
// inside a lock. A thread that the end kills in between leaves the descriptor in the
// socket, and the end turns Wine's own locks off, so the next fetch (here the exit write)
// takes that descriptor instead of its own and fails Wine's check in server_get_unix_fd.
// Without the exit write nothing fetches after the kill, and the process ends cleanly.
//
// Exit codes as the busy host's: 42 ExitProcess, 43 exit(), 44 return; 2 for bad arguments.
#include "ExitRecord.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int kMaxThreads = 64;

char g_folder[MAX_PATH];
HANDLE g_go = NULL;

void PathOf(const char* name, char* path)
{
    snprintf(path, MAX_PATH, "%s\\%s", g_folder, name);
}

DWORD WINAPI FileWriter(LPVOID parameter)
{
    int thread = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
    char name[32], path[MAX_PATH];
    snprintf(name, sizeof(name), "c%d.txt", thread);
    PathOf(name, path);
    WaitForSingleObject(g_go, INFINITE);
    for (int n = 0;; ++n) {
        char text[200];
        ExitRecordBody(thread, n, text, sizeof(text));
        strcat(text, "\r\n");
        HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        DWORD written = 0;
        SetFilePointer(file, 0, NULL, FILE_END);
        WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, NULL);
        FlushFileBuffers(file);
        CloseHandle(file);
    }
}

DWORD WINAPI Spinner(LPVOID parameter)
{
    int thread = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
    WaitForSingleObject(g_go, INFINITE);
    volatile char sink = 0;
    for (int n = 0;; ++n) {
        char text[160];
        ExitRecordBody(thread, n, text, sizeof(text));
        sink = text[n % 8];
    }
    return sink;
}

// One opening and one write on the thread that ends the process, after the others ended.
// A fiber-storage callback, as Wine calls no thread-storage callback of a program (only
// of its DLLs) at the end.
void WINAPI AtExit(PVOID)
{
    char path[MAX_PATH];
    PathOf("exit.txt", path);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(file, "written at exit\r\n", 17, &written, NULL);
    FlushFileBuffers(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    lstrcpynA(g_folder, argv[1], sizeof(g_folder));
    int files = atoi(argv[2]);
    int spinners = atoi(argv[3]);
    int milliseconds = atoi(argv[4]);
    const char* ending = argv[5];
    if (files < 0 || spinners < 0 || files + spinners > kMaxThreads || milliseconds < 0)
        return 2;
    for (int i = 6; i < argc; ++i) {
        if (strcmp(argv[i], "exitwrite") != 0)
            return 2;
        DWORD slot = FlsAlloc(AtExit);
        if (slot == FLS_OUT_OF_INDEXES || !FlsSetValue(slot, g_folder))
            return 2;
    }
    CreateDirectoryA(g_folder, NULL);
    g_go = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (int t = 0; t < files; ++t)
        CloseHandle(CreateThread(NULL, 0, FileWriter, reinterpret_cast<LPVOID>(static_cast<INT_PTR>(t)), 0, NULL));
    for (int t = 0; t < spinners; ++t)
        CloseHandle(CreateThread(NULL, 0, Spinner, reinterpret_cast<LPVOID>(static_cast<INT_PTR>(t)), 0, NULL));
    SetEvent(g_go);
    Sleep(static_cast<DWORD>(milliseconds));
    if (strcmp(ending, "exit") == 0)
        exit(43);
    if (strcmp(ending, "return") == 0)
        return 44;
    ExitProcess(42);
}
