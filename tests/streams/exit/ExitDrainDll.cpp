// A library that owns one asynchronous file stream and releases it in its detach, as
// zellog.dll releases its logs: at process exit the writer thread is already gone then.
#include "streams/TqFileLogStream.h"

#include "common/Win32.h"

namespace {

TqFileLogStream* g_stream = NULL;

} // namespace

extern "C" __declspec(dllexport) long ExitDrainOpen(const char* pathUtf8)
{
    g_stream = new TqFileLogStream();
    return g_stream->Open(pathUtf8, LOGOPEN_ASYNC);
}

extern "C" __declspec(dllexport) long ExitDrainWrite(const void* data, unsigned long length)
{
    return g_stream->Write(data, length);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH && g_stream) {
        g_stream->Release();
        g_stream = NULL;
    }
    return TRUE;
}
