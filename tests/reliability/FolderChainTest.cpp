// Many logs and dumps making one new chain of folders at the same moment: whichever makes
// a folder first, the others find it made and go on, so every file opens and every record
// is in it.
#include "support/HostSession.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const DWORD kDeadlineMs = 60000;
const std::map<std::string, std::string> kFileOnly = {{"LogWin32Debug", "No"}};

// Nine levels below the folder.
std::string Chain(const TempFolder& folder)
{
    std::string path = folder.Path();
    for (int level = 1; level <= 9; ++level)
        path += "level" + std::to_string(level) + "\\";
    return path;
}

// Removes the empty chain that opening the logs made, so that their first drains (or
// dumps) all have to make it again, at the same moment.
void RemoveChain(const TempFolder& folder)
{
    std::string path = Chain(folder);
    while (path.size() > folder.Path().size()) {
        path.pop_back();
        ASSERT_TRUE(RemoveDirectoryW(Widen(path).c_str())) << path;
        path.erase(path.find_last_of('\\') + 1);
    }
}

TEST(FolderChain, AsynchronousLogsAllOpenTheirFiles)
{
    TempFolder folder;
    const std::string chain = Chain(folder);
    HostSession host(chain, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    const int kLogs = 32;
    std::vector<IZelLog*> logs(kLogs, nullptr);
    for (int i = 0; i < kLogs; ++i) {
        logs[i] = host->GetLog(("log" + std::to_string(i) + ".log").c_str(), LOGOPEN_ASYNC);
        ASSERT_NE(logs[i], nullptr) << i;
    }
    RemoveChain(folder);
    ThreadGroup writers;
    for (int i = 0; i < kLogs; ++i)
        writers.Add([&, i] { logs[i]->Log(LOGLEVEL_DEBUG, "first record of log %d", i); });
    writers.Start();
    writers.Join(kDeadlineMs);
    for (int i = 0; i < kLogs; ++i) {
        host->ReleaseLog(logs[i]);
        EXPECT_EQ(ReadFileBytes(chain + "log" + std::to_string(i) + ".log"),
                  "DEBUG: first record of log " + std::to_string(i) + "\r\n");
    }
}

TEST(FolderChain, DumpFilesAllOpen)
{
    TempFolder folder;
    const std::string chain = Chain(folder);
    HostSession host(chain, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    const int kThreads = 16;
    std::vector<IZelLog*> logs(kThreads, nullptr);
    for (int i = 0; i < kThreads; ++i) {
        logs[i] = host->GetLog(("dumper" + std::to_string(i) + ".log").c_str(), LOGOPEN_ASYNC);
        ASSERT_NE(logs[i], nullptr);
    }
    RemoveChain(folder);
    ThreadGroup dumpers;
    for (int i = 0; i < kThreads; ++i)
        dumpers.Add([&, i] {
            ZelCaptureHandle capture = 0;
            std::string bytes = "dump " + std::to_string(i);
            if (logs[i]->BeginBinary(("dump" + std::to_string(i) + ".bin").c_str(), LOGDUMP_FILE, &capture) == 0 &&
                logs[i]->LogBinary(LOGLEVEL_BINARY, capture, bytes.data(), static_cast<unsigned long>(bytes.size()),
                                   false) == 0)
                logs[i]->EndBinary(capture);
        });
    dumpers.Start();
    dumpers.Join(kDeadlineMs);
    for (int i = 0; i < kThreads; ++i) {
        host->ReleaseLog(logs[i]);
        std::string dump = chain + "dump" + std::to_string(i) + ".bin";
        EXPECT_EQ(ReadFileBytes(dump), "dump " + std::to_string(i));
        std::string line = ReadFileBytes(chain + "dumper" + std::to_string(i) + ".log");
        EXPECT_EQ(line.find("Failed to log binary data"), std::string::npos) << line;
        EXPECT_NE(line.find("Binary output - in file:" + dump), std::string::npos) << line;
    }
}

} // namespace
