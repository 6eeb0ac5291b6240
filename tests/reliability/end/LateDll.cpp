// end_late.dll: host code that uses the library from its detach at the process's end (see
// LatePlan.h). Loaded before zellog it is detached after it, loaded after it before it.
#include "EndRecords.h"
#include "LatePlan.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

const unsigned long kMaxRecordBytes = 4096;

LatePlan g_plan;
bool g_armed = false;
HANDLE g_status = INVALID_HANDLE_VALUE;
// Made at the arming: the detach formats nothing of its own.
char g_body[kMaxRecordBytes];
char g_record[kMaxRecordBytes + 16];

void WriteStatus(const char* what, long status)
{
    char line[32];
    int length = 0;
    for (const char* at = what; *at; ++at)
        line[length++] = *at;
    line[length++] = ' ';
    unsigned long value = static_cast<unsigned long>(status);
    for (int shift = 28; shift >= 0; shift -= 4)
        line[length++] = "0123456789abcdef"[(value >> shift) & 0xF];
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(g_status, line, static_cast<DWORD>(length), &written, NULL);
}

long WriteRecord()
{
    if (g_plan.stream)
        return g_plan.stream->Write(g_record, static_cast<unsigned long>(strlen(g_record)));
    return g_plan.log->Log(LOGLEVEL_DEBUG, "%s", g_body);
}

long Act()
{
    switch (g_plan.action) {
    case kLateRelease:
        return g_plan.manager->Release();
    case kLateReleaseLog:
        return g_plan.manager->ReleaseLog(g_plan.log);
    case kLateFlush:
        return g_plan.stream->Flush();
    case kLateStreamRelease:
        g_plan.stream->Release();
        return 0;
    default:
        return 0;
    }
}

void AtTheEnd()
{
    if (g_plan.recordBytes > 0)
        WriteStatus("record", WriteRecord());
    if (g_plan.action != kLateNothing)
        WriteStatus("action", Act());
    CloseHandle(g_status);
}

} // namespace

extern "C" __declspec(dllexport) int __cdecl LateArm(const LatePlan* plan)
{
    if (plan->recordBytes > kMaxRecordBytes || (!plan->log && !plan->stream))
        return 0;
    g_plan = *plan;
    SizedRecordBody("late", 0, plan->recordBytes, g_body, sizeof(g_body));
    FrameRecord(g_body, g_record, sizeof(g_record));
    g_status = CreateFileA(plan->statusPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    g_armed = g_status != INVALID_HANDLE_VALUE;
    return g_armed;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved && g_armed)
        AtTheEnd();
    return TRUE;
}
