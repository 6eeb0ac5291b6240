// exit_probe.dll: counts every call that another DLL (zellog.dll) makes through its import
// table on one thread, from ProbeArm to the process's end, and writes the list when it is
// itself detached, which is after that DLL as long as it was loaded first.
//
// The first call counted writes "started" at once, so that a process that never ends can
// still tell whether the DLL's part of the end had begun.
//
// Each import slot is pointed at a small thunk that pushes the import's number and jumps
// to ProbeCommon, which counts the call (on the armed thread only) and goes on into the
// real function with the caller's stack untouched. Nothing here allocates or locks once
// installed, so the counting does not change what it counts.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string.h>

namespace {

struct Import {
    char name[80];
    void* original;
    volatile LONG count;
};

const int kMaxImports = 1024;
const int kThunkSize = 10;

Import g_imports[kMaxImports];
int g_importCount = 0;
volatile DWORD g_armedThread = 0;
volatile LONG g_started = 0;
HANDLE g_output = INVALID_HANDLE_VALUE;
char g_report[kMaxImports * 96];

void Append(char*& at, const char* text)
{
    size_t length = strlen(text);
    memcpy(at, text, length);
    at += length;
}

void AppendNumber(char*& at, long value)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        *at++ = digits[--n];
}

// Some imports are data (a runtime's variables), not functions: they keep their slots.
bool IsCode(void* address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof(info)))
        return false;
    return (info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

} // namespace

extern "C" void* __cdecl ProbeNote(int index)
{
    if (GetCurrentThreadId() == g_armedThread) {
        InterlockedIncrement(&g_imports[index].count);
        if (InterlockedExchange(&g_started, 1) == 0) {
            DWORD error = GetLastError();
            DWORD written = 0;
            WriteFile(g_output, "started\n", 8, &written, NULL);
            SetLastError(error);
        }
    }
    return g_imports[index].original;
}

// [esp] holds the import's number on entry; it is replaced by the real function's address,
// to which ret then goes, with the caller's arguments and return address as they were.
extern "C" void ProbeCommon();
__asm__(".globl _ProbeCommon\n"
        "_ProbeCommon:\n"
        "    pushl %eax\n"
        "    pushl %ecx\n"
        "    pushl %edx\n"
        "    pushl 12(%esp)\n"
        "    call _ProbeNote\n"
        "    addl $4, %esp\n"
        "    movl %eax, 12(%esp)\n"
        "    popl %edx\n"
        "    popl %ecx\n"
        "    popl %eax\n"
        "    ret\n");

extern "C" __declspec(dllexport) BOOL ProbeInstall(HMODULE module, const char* outputPath)
{
    g_output = CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (g_output == INVALID_HANDLE_VALUE)
        return FALSE;
    // Wine fetches a handle's file descriptor from its server at the handle's first use,
    // and while the process ends such a fetch may take the descriptor another thread was
    // sent and abort. Fetched now, so that writing "started" is not the end's first fetch
    // and the report tells where the end stopped.
    LARGE_INTEGER size;
    GetFileSizeEx(g_output, &size);
    BYTE* base = reinterpret_cast<BYTE*>(module);
    IMAGE_NT_HEADERS* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    IMAGE_DATA_DIRECTORY directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    BYTE* thunks = static_cast<BYTE*>(VirtualAlloc(NULL, kMaxImports * kThunkSize, MEM_COMMIT | MEM_RESERVE,
                                                    PAGE_EXECUTE_READWRITE));
    if (!thunks || directory.VirtualAddress == 0)
        return FALSE;
    for (IMAGE_IMPORT_DESCRIPTOR* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         dll->Name != 0; ++dll) {
        const char* dllName = reinterpret_cast<const char*>(base + dll->Name);
        IMAGE_THUNK_DATA* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0 && g_importCount < kMaxImports; ++names, ++slots) {
            if (!IsCode(reinterpret_cast<void*>(slots->u1.Function)))
                continue;
            Import& import = g_imports[g_importCount];
            char* at = import.name;
            size_t room = sizeof(import.name) - 1;
            const char* function = IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)
                                       ? "(ordinal)"
                                       : reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            lstrcpynA(at, dllName, static_cast<int>(room));
            lstrcatA(at, "!");
            strncat(at, function, room - strlen(at));
            import.original = reinterpret_cast<void*>(slots->u1.Function);

            BYTE* thunk = thunks + g_importCount * kThunkSize;
            thunk[0] = 0x68; // push imm32
            *reinterpret_cast<int*>(thunk + 1) = g_importCount;
            thunk[5] = 0xE9; // jmp rel32
            *reinterpret_cast<int*>(thunk + 6) =
                static_cast<int>(reinterpret_cast<BYTE*>(&ProbeCommon) - (thunk + kThunkSize));
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(thunk);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
            ++g_importCount;
        }
    }
    FlushInstructionCache(GetCurrentProcess(), thunks, kMaxImports * kThunkSize);
    return TRUE;
}

// From now on the calling thread's calls are counted.
extern "C" __declspec(dllexport) void ProbeArm()
{
    g_armedThread = GetCurrentThreadId();
}

// After "started": one line per import called, "name count", then "end".
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH && g_output != INVALID_HANDLE_VALUE) {
        char* at = g_report;
        for (int i = 0; i < g_importCount; ++i) {
            if (g_imports[i].count == 0)
                continue;
            Append(at, g_imports[i].name);
            Append(at, " ");
            AppendNumber(at, g_imports[i].count);
            Append(at, "\n");
        }
        Append(at, "end\n");
        DWORD written = 0;
        WriteFile(g_output, g_report, static_cast<DWORD>(at - g_report), &written, NULL);
    }
    return TRUE;
}
