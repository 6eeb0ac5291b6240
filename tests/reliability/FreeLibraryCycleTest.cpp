// zellog.dll loaded and freed again and again with 8 asynchronous logs open and every
// reference kept, on two processors that six spinning threads keep busy
// (end/CycleHost.cpp): the library's detach ends the writer threads, and none may still
// run the DLL's code once the loader unmaps it. Each run must end with the host's own
// exit code, and each log hold every cycle's record once, in order.
//
// The suite runs a short loop; ZELLOG_UNLOAD_CYCLES and ZELLOG_UNLOAD_RUNS in the
// environment set a longer one.
#include "end/EndRecords.h"
#include "support/HostRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

const int kLogs = 8;
const long kHostEnd = 42;

int FromEnvironment(const char* name, int otherwise)
{
    char value[16];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    int number = length > 0 && length < sizeof(value) ? atoi(value) : 0;
    return number > 0 ? number : otherwise;
}

std::string CycleRecords(int cycles, int log)
{
    std::string records;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        char body[64], record[80];
        CycleRecordBody(cycle, log, body, sizeof(body));
        FrameRecord(body, record, sizeof(record));
        records += record;
    }
    return records;
}

// The number of whole lines before the first byte where the texts part.
size_t LinesAlike(const std::string& actual, const std::string& expected)
{
    size_t lines = 0;
    for (size_t at = 0; at < actual.size() && at < expected.size() && actual[at] == expected[at]; ++at)
        lines += actual[at] == '\n';
    return lines;
}

TEST(FreeLibraryCycles, WithAsynchronousLogsOpenOnBusyProcessorsTheHostLivesOn)
{
    const int cycles = FromEnvironment("ZELLOG_UNLOAD_CYCLES", 100);
    const int runs = FromEnvironment("ZELLOG_UNLOAD_RUNS", 3);
    // A cycle takes some tens of milliseconds on a loaded machine.
    const DWORD deadlineMs = 20000 + 200 * static_cast<DWORD>(cycles);
    for (int run = 0; run < runs; ++run) {
        TempFolder folder;
        std::string arguments = "zellog.dll " + FolderArgument(folder) + " " + std::to_string(cycles);
        long code = RunProgram("end_cycle_host.exe", arguments, deadlineMs);
        ASSERT_EQ(code, kHostEnd) << "run " << run << ": " << DescribeEnd(code, deadlineMs);
        for (int i = 0; i < kLogs; ++i) {
            const std::string actual = ReadFileBytes(folder / ("cycle" + std::to_string(i) + ".log"));
            const std::string expected = CycleRecords(cycles, i);
            EXPECT_TRUE(actual == expected) << "run " << run << ", cycle" << i << ".log: " << actual.size()
                                            << " bytes for " << expected.size() << ", the first "
                                            << LinesAlike(actual, expected) << " records as they should be";
        }
    }
}

} // namespace
