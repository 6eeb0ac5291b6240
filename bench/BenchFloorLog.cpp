// The floor of a filtered record: a host-side IZelLog whose Log returns at once, called
// through its virtual table by the same loop as zellog's log. What zellog adds above
// this floor is its own work for a record that is filtered out.
#include "BenchCases.h"

namespace {

class CFloorLog : public IZelLog {
public:
    ZelStatus ZELLOG_CDECL Log(unsigned long, const char*, ...) override { return ZELLOG_S_FILTERED; }
    ZelStatus ZELLOG_CDECL LogWithSource(unsigned long, const char*, long, const char*, ...) override
    {
        return ZELLOG_S_FILTERED;
    }
    ZelStatus ZELLOG_CDECL LogTimed(unsigned long, const char*, ...) override { return ZELLOG_S_FILTERED; }
    ZelStatus ZELLOG_CDECL LogTimedWithSource(unsigned long, const char*, long, const char*, ...) override
    {
        return ZELLOG_S_FILTERED;
    }
    ZelStatus LogBinary(unsigned long, ZelCaptureHandle, const void*, unsigned long, bool) override
    {
        return ZELLOG_S_FILTERED;
    }
    ZelStatus BeginBinary(const char*, unsigned long, ZelCaptureHandle*) override { return ZELLOG_E_FAIL; }
    ZelStatus EndBinary(ZelCaptureHandle) override { return ZELLOG_E_FAIL; }
    void Release() override { delete this; }
    long Indent(long) override { return 0; }
};

class FloorFilteredCase : public BenchCase {
public:
    explicit FloorFilteredCase(const BenchContext& context) : m_calls(context.Scale(kFilteredCalls)) {}
    ~FloorFilteredCase() override { m_log->Release(); }
    Figures Sample() override
    {
        return One(NanosecondsPerCall(m_calls, [this](int count) { CallLogSlot(m_log, count); }));
    }

private:
    IZelLog* m_log = new CFloorLog();
    int m_calls;
};

} // namespace

CasePtr FloorFiltered(const BenchContext& context)
{
    return CasePtr(new FloorFilteredCase(context));
}
