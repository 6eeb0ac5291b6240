// Compiled by clang for the MSVC target with no Windows SDK at all: the public header
// needs nothing beyond the compiler.
#include "zellog.h"

static_assert(sizeof(void*) == 4, "32-bit");

class Settings : public IZelLogConfig {
public:
    ZelStatus GetValue(const char*, char* buffer, unsigned long) override
    {
        buffer[0] = 0;
        return ZELLOG_E_FAIL;
    }
    ZelStatus Release() override { return 0; }
};

ZelStatus UseEverySlot(IZelLogManager* manager)
{
    Settings settings;
    manager->Configure(&settings);
    IZelLog* log = manager->GetLog("a.log", LOGOPEN_ASYNC | LOGOPEN_APPEND);
    log->Log(LOGLEVEL_DEBUG, "%d %s", 1, "x");
    ZelCaptureHandle capture = 0;
    log->BeginBinary("cap", LOGDUMP_HEX | LOGDUMP_RAW | LOGDUMP_FILE, &capture);
    log->LogBinary(LOGLEVEL_BINARY, capture, "ab", 2, true);
    log->EndBinary(capture);
    log->Indent(1);
    manager->ReleaseLog(log);
    return manager->Release();
}
