// zellog_exit_host <log path> <records> <exit|unload>
// Writes the records through the library's asynchronous stream, then either calls
// ExitProcess at once, releasing nothing, or unloads the library and returns.
#include "streams/exit/ExitRecords.h"

#include "common/Win32.h"

#include <stdlib.h>
#include <string.h>

typedef long (*OpenFn)(const char*);
typedef long (*WriteFn)(const void*, unsigned long);

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    HMODULE library = LoadLibraryW(L"zellog_exit_drain.dll");
    if (!library)
        return 3;
    OpenFn open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(library, "ExitDrainOpen")));
    WriteFn write = reinterpret_cast<WriteFn>(reinterpret_cast<void*>(GetProcAddress(library, "ExitDrainWrite")));
    if (!open || !write || open(argv[1]) != 0)
        return 4;
    int records = atoi(argv[2]);
    for (int i = 0; i < records; ++i) {
        std::string record = ExitRecord(i);
        if (write(record.data(), static_cast<unsigned long>(record.size())) != 0)
            return 5;
    }
    if (strcmp(argv[3], "unload") == 0) {
        FreeLibrary(library);
        return 0;
    }
    ExitProcess(0);
}
