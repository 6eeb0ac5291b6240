// What the MSVC-ABI host has instead of a C runtime and a Windows SDK: the few kernel32
// functions it calls, console output, and byte and string helpers.
#pragma once

extern "C" {
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) int __stdcall CreateDirectoryA(const char* path, void* security);
__declspec(dllimport) void* __stdcall CreateFileA(const char* path, unsigned long access, unsigned long share,
                                                  void* security, unsigned long disposition,
                                                  unsigned long attributes, void* templateFile);
__declspec(dllimport) int __stdcall DeleteFileA(const char* path);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
__declspec(dllimport) unsigned long __stdcall GetLastError();
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) unsigned long __stdcall GetTempPathA(unsigned long size, char* buffer);
__declspec(dllimport) int __stdcall ReadFile(void* file, void* buffer, unsigned long size, unsigned long* read,
                                             void* overlapped);
__declspec(dllimport) int __stdcall RemoveDirectoryA(const char* path);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);

// The compiler may call these for copies and zeroing even in freestanding code.
void* __cdecl memset(void* dest, int value, unsigned int count);
void* __cdecl memcpy(void* dest, const void* source, unsigned int count);
}

unsigned long TextLength(const char* text);
bool TextEqual(const char* a, const char* b);
bool BytesEqual(const void* a, const void* b, unsigned long count);

// Console output on the standard output handle, unbuffered.
void Print(const char* text);
void PrintBytes(const void* data, unsigned long count);
void PrintDecimal(long value);
void PrintHex(unsigned long value, int digits = 8); // uppercase, no "0x"

// Reads a whole file into buffer; false when it cannot be read or holds capacity bytes or more.
bool ReadWholeFile(const char* path, void* buffer, unsigned long capacity, unsigned long* length);
