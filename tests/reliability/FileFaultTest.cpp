// File-system faults under a host's logs: files held open by others, read-only files,
// folders that are files or cannot be made, paths at the length limit and a folder that
// goes away while an asynchronous log writes. Each gives its documented status, no
// call hangs, and no handle is left behind.
#include "common/ScopedHandle.h"
#include "support/HostSession.h"
#include "support/ProcessFigures.h"
#include "support/TestSupport.h"
#include "support/ThreadGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

const DWORD kDeadlineMs = 30000;
const std::map<std::string, std::string> kFileOnly = {{"LogWin32Debug", "No"}};

// At the end of its scope, the process holds no more handles than at its start.
class HandleGuard {
public:
    HandleGuard() : m_before(OpenHandleCount()) {}
    ~HandleGuard() { EXPECT_EQ(OpenHandleCount(), m_before) << "handles left behind"; }

private:
    unsigned long m_before;
};

std::string Padding(int i)
{
    return std::string(static_cast<size_t>(100 + i % 50), 'r');
}

std::string Record(int i)
{
    return "DEBUG: record " + std::to_string(i) + " " + Padding(i) + "\r\n";
}

ZelStatus WriteRecord(IZelLog* log, int i)
{
    return log->Log(LOGLEVEL_DEBUG, "record %d %s", i, Padding(i).c_str());
}

// Writes records 0 to count-1 the way Record shows them; false if a call failed.
bool WriteRecords(IZelLog* log, int count)
{
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = WriteRecord(log, i) == 0 && ok;
    return ok;
}

std::string Records(int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += Record(i);
    return all;
}

// More than the 20,480 bytes an asynchronous log holds back while its file cannot be
// written.
const int kMoreThanThePipe = 300;

// Holds a file open for reading and writing, shared with nobody, as another program may.
CFileHandle HoldWithoutSharing(const std::string& path)
{
    return CFileHandle(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL));
}

void ReleaseWithinDeadline(HostSession& host, IZelLog* log)
{
    ZelStatus status = -1;
    ASSERT_TRUE(RunWithDeadline([&] { status = host->ReleaseLog(log); }, kDeadlineMs)) << "ReleaseLog hangs";
    EXPECT_EQ(status, 0);
}

// Writes more records than the pipe holds on a thread of its own; a hang ends the
// program (ThreadGroup) rather than the test waiting for ever.
bool WriteMoreThanThePipe(IZelLog* log)
{
    bool ok = false;
    ThreadGroup writer;
    writer.Add([&] { ok = WriteRecords(log, kMoreThanThePipe); });
    writer.Start();
    writer.Join(kDeadlineMs);
    return ok;
}

class FileFault : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(FileFault, ALogFileHeldWithoutSharing)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    const std::string path = folder / "held.log";
    WriteFileBytes(path, "old");
    {
        CFileHandle hold = HoldWithoutSharing(path);
        ASSERT_TRUE(hold.IsValid());
        // Synchronous: the file can be neither rotated nor opened, so there is no log,
        // and nothing is registered: each call tries afresh.
        EXPECT_EQ(host->GetLog("held.log", 0), nullptr);
        EXPECT_EQ(host->GetLog("held.log", 0), nullptr);

        // Asynchronous: the log exists; its records wait for the file. Released while
        // the hold lasts, the final drain gives up within its bound and they are lost.
        IZelLog* log = host->GetLog("held.log", LOGOPEN_ASYNC);
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(WriteRecords(log, 20));
        ReleaseWithinDeadline(host, log);
    }
    EXPECT_EQ(ReadFileBytes(path), "old");

    // Once the hold ends, everything works again.
    IZelLog* log = host->GetLog("held.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteRecords(log, 2));
    host->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(path), Records(2));
    EXPECT_EQ(ReadFileBytes(folder / "held.bk0"), "old");
}

// While the file is held, an asynchronous log keeps what it accepted; a writer that
// filled the pipe waits for room, and when the hold ends every record arrives.
TEST_F(FileFault, RecordsWaitForAHeldFileAndArriveWhenItIsLetGo)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    const std::string path = folder / "held.log";
    WriteFileBytes(path, "old");
    CFileHandle hold = HoldWithoutSharing(path);
    ASSERT_TRUE(hold.IsValid());
    IZelLog* log = host->GetLog("held.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);

    bool ok = false;
    ThreadGroup writer;
    writer.Add([&] { ok = WriteRecords(log, kMoreThanThePipe); });
    writer.Start();
    // Long enough for the writer to fill the pipe most of the time; the outcome is the
    // same either way.
    Sleep(300);
    hold.Reset();
    writer.Join(kDeadlineMs);
    EXPECT_TRUE(ok);
    ReleaseWithinDeadline(host, log);
    // The rotation could not move the held file, so the log goes on after its old bytes.
    EXPECT_EQ(ReadFileBytes(path), "old" + Records(kMoreThanThePipe));
}

// Read-only protects a file from being written and deleted, not from being renamed.
// Wine run as root ignores it for writing (the open succeeds) but still refuses to
// delete, so what can be shown depends on where the test runs.
bool ReadOnlyRefusesWriting(const TempFolder& folder)
{
    std::string probe = folder / "read-only-probe";
    WriteFileBytes(probe, "x");
    SetFileAttributesW(Widen(probe).c_str(), FILE_ATTRIBUTE_READONLY);
    CFileHandle file(CreateFileW(Widen(probe).c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL));
    bool refused = !file.IsValid();
    file.Reset();
    SetFileAttributesW(Widen(probe).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Widen(probe).c_str());
    return refused;
}

void MakeReadOnly(const std::string& path)
{
    ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
}

bool IsReadOnly(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileFault, AReadOnlyLogIsRotatedAwayAndANewOneStarted)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    const std::string path = folder / "ro.log";
    WriteFileBytes(path, "old");
    MakeReadOnly(path);
    IZelLog* log = host->GetLog("ro.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteRecords(log, 1));
    host->ReleaseLog(log);
    EXPECT_EQ(ReadFileBytes(path), Records(1));
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_EQ(ReadFileBytes(folder / "ro.bk0"), "old");
    EXPECT_TRUE(IsReadOnly(folder / "ro.bk0"));
}

TEST_F(FileFault, AReadOnlyLogOpenedToAppend)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    const bool enforced = ReadOnlyRefusesWriting(folder);
    const std::string path = folder / "ro.log";
    WriteFileBytes(path, "old");
    MakeReadOnly(path);

    IZelLog* sync = host->GetLog("ro.log", LOGOPEN_APPEND);
    if (enforced) {
        EXPECT_EQ(sync, nullptr) << "the file cannot be opened for writing";
    } else {
        ASSERT_NE(sync, nullptr);
        EXPECT_TRUE(WriteRecords(sync, 1));
        host->ReleaseLog(sync);
    }

    // Asynchronous: refused for want of access, the drains try again a few times, then
    // leave the records waiting; the release still ends within its bound.
    IZelLog* async = host->GetLog("ro.log", LOGOPEN_ASYNC | LOGOPEN_APPEND);
    ASSERT_NE(async, nullptr);
    EXPECT_TRUE(WriteRecords(async, 1));
    ReleaseWithinDeadline(host, async);
    EXPECT_EQ(ReadFileBytes(path), enforced ? "old" : "old" + Records(1) + Records(1));
    EXPECT_TRUE(IsReadOnly(path));
}

// A read-only oldest backup cannot be deleted, so nothing can move up onto it: every
// generation stays, and the log, which could not become bk0, is appended to.
TEST_F(FileFault, AReadOnlyOldestBackupKeepsEveryGeneration)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    const char* digits = "0123456789abcdef";
    WriteFileBytes(folder / "app.log", "log");
    for (int g = 0; g < 16; ++g)
        WriteFileBytes(folder / ("app.bk" + std::string(1, digits[g])), "b" + std::string(1, digits[g]));
    MakeReadOnly(folder / "app.bkf");

    IZelLog* log = host->GetLog("app.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteRecords(log, 1));
    host->ReleaseLog(log);

    EXPECT_EQ(ReadFileBytes(folder / "app.log"), "log" + Records(1));
    for (int g = 0; g < 16; ++g)
        EXPECT_EQ(ReadFileBytes(folder / ("app.bk" + std::string(1, digits[g]))), "b" + std::string(1, digits[g]));
    SetFileAttributesW(Widen(folder / "app.bkf").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A log folder that cannot be used: synchronous logs are refused, asynchronous ones
// drop their records at each drain, so writing never waits for ever.
struct UnusableFolder {
    const char* label;
    std::string (*make)(const TempFolder& folder);
};

std::string FolderThatIsAFile(const TempFolder& folder)
{
    WriteFileBytes(folder / "afile", "x");
    return folder / "afile";
}

std::string FolderOnAMissingDrive(const TempFolder&)
{
    DWORD drives = GetLogicalDrives();
    for (char letter = 'Y'; letter > 'C'; --letter) {
        if (!(drives & (1u << (letter - 'A'))))
            return std::string(1, letter) + ":\\zellog\\logs";
    }
    return std::string();
}

std::string FolderWithAnInvalidName(const TempFolder& folder)
{
    return folder / "a<b";
}

class UnusableFolders : public FileFault, public ::testing::WithParamInterface<UnusableFolder> {};

TEST_P(UnusableFolders, RefuseOrDropButNeverHang)
{
    std::string logPath = GetParam().make(folder);
    ASSERT_FALSE(logPath.empty());
    HostSession host(logPath, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    EXPECT_EQ(host->GetLog("app.log", 0), nullptr);
    IZelLog* log = host->GetLog("app.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteMoreThanThePipe(log));
    ReleaseWithinDeadline(host, log);
    EXPECT_FALSE(FileExists(logPath + "\\app.log"));
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableFolders,
                         ::testing::Values(UnusableFolder{"IsAFile", FolderThatIsAFile},
                                           UnusableFolder{"OnAMissingDrive", FolderOnAMissingDrive},
                                           UnusableFolder{"HasAnInvalidName", FolderWithAnInvalidName}),
                         [](const ::testing::TestParamInfo<UnusableFolder>& info) {
                             return std::string(info.param.label);
                         });

// Folder and name of exactly 259 bytes are a log; one byte more is refused whole, in
// both modes, rather than cut to the name of another file.
TEST_F(FileFault, APathOneByteTooLong)
{
    const std::string name = "limit.log";
    // The folder with its final backslash, filled up so that folder and name are 259.
    std::string logPath = folder.Path() + std::string(259 - folder.Path().size() - 1 - name.size(), 'd');
    ASSERT_TRUE(CreateDirectoryW(Widen(logPath).c_str(), NULL));
    HostSession host(logPath, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    ASSERT_EQ((logPath + "\\" + name).size(), 259u);

    IZelLog* fits = host->GetLog(name.c_str(), 0);
    ASSERT_NE(fits, nullptr);
    EXPECT_TRUE(WriteRecords(fits, 1));
    host->ReleaseLog(fits);
    EXPECT_EQ(ReadFileBytes(logPath + "\\" + name), Records(1));

    const std::string longer = "limit.logs";
    EXPECT_EQ(host->GetLog(longer.c_str(), 0), nullptr);
    EXPECT_EQ(host->GetLog(longer.c_str(), LOGOPEN_ASYNC), nullptr);
    EXPECT_FALSE(FileExists(logPath + "\\" + longer));
}

// A rotation that cannot move a file keeps it: a log whose backup names would not fit
// (a 259-byte path with a short extension), and one whose bk1 another program holds open
// without delete sharing. Every old byte survives, in the log or a backup, and the new
// records follow the old ones in the log, in both modes.
class KeptByRotation : public FileFault, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(KeptByRotation, BackupNamesThatDoNotFit)
{
    // "x.l": the backup names are two bytes longer than the log's.
    const std::string name = "x.l";
    std::string logPath = folder.Path() + std::string(259 - folder.Path().size() - 1 - name.size(), 'd');
    ASSERT_TRUE(CreateDirectoryW(Widen(logPath).c_str(), NULL));
    const std::string path = logPath + "\\" + name;
    ASSERT_EQ(path.size(), 259u);
    WriteFileBytes(path, "old\r\n");
    HostSession host(logPath, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    IZelLog* log = host->GetLog(name.c_str(), GetParam());
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteRecords(log, 3));
    ReleaseWithinDeadline(host, log);
    EXPECT_EQ(ReadFileBytes(path), "old\r\n" + Records(3));
    EXPECT_EQ(ListFolder(logPath), std::vector<std::string>{name});
}

TEST_P(KeptByRotation, ABackupHeldOpen)
{
    HostSession host(folder.Path(), kFileOnly);
    ASSERT_TRUE(host.IsReady());
    WriteFileBytes(folder / "app.log", "log\r\n");
    WriteFileBytes(folder / "app.bk0", "zero");
    WriteFileBytes(folder / "app.bk1", "one");
    WriteFileBytes(folder / "app.bk2", "two");
    CFileHandle held(CreateFileW(Widen(folder / "app.bk1").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    ASSERT_TRUE(held.IsValid());
    IZelLog* log = host->GetLog("app.log", GetParam());
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteRecords(log, 3));
    ReleaseWithinDeadline(host, log);
    held.Reset();
    EXPECT_EQ(ReadFileBytes(folder / "app.log"), "log\r\n" + Records(3));
    EXPECT_EQ(ReadFileBytes(folder / "app.bk0"), "zero");
    EXPECT_EQ(ReadFileBytes(folder / "app.bk1"), "one");
    EXPECT_EQ(ReadFileBytes(folder / "app.bk3"), "two") << "the generation above the held one moved on";
}

INSTANTIATE_TEST_SUITE_P(BothModes, KeptByRotation, ::testing::Values(0UL, LOGOPEN_ASYNC),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                             return std::string(info.param ? "Asynchronous" : "Synchronous");
                         });

// The folder of an asynchronous log removed while it writes: the next drain makes the
// folder again and goes on in a new file, which holds every record from the removal on.
TEST_F(FileFault, ALogFolderRemovedWhileAnAsynchronousLogWrites)
{
    const std::string logPath = folder / "logs";
    HostSession host(logPath, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    IZelLog* log = host->GetLog("gone.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);
    const std::string file = logPath + "\\gone.log";
    const int kCount = 1500;

    std::atomic<int> next(0);
    bool ok = true;
    ThreadGroup writer;
    writer.Add([&] {
        for (int i = 0; i < kCount; ++i) {
            next = i;
            ok = WriteRecord(log, i) == 0 && ok;
            // Paced, so that the removal falls among the records.
            if (i % 5 == 0)
                Sleep(1);
        }
        next = kCount;
    });
    writer.Start();
    // Once the first drain made folder and file, remove both. A drain that has the file
    // open at that moment makes the removal fail; it is tried again.
    DWORD start = GetTickCount();
    int removedBefore = -1;
    while (GetTickCount() - start < kDeadlineMs) {
        if (FileExists(file) && DeleteFileW(Widen(file).c_str()) && RemoveDirectoryW(Widen(logPath).c_str())) {
            removedBefore = next;
            break;
        }
        Sleep(1);
    }
    writer.Join(kDeadlineMs);
    EXPECT_TRUE(ok);
    ReleaseWithinDeadline(host, log);
    ASSERT_GE(removedBefore, 0) << "the folder could not be removed";
    if (removedBefore >= kCount)
        GTEST_SKIP() << "the writer finished before the folder was gone";

    // The new file holds a run of whole records up to the last, perhaps after the tail
    // of the record that was being drained when the folder went.
    std::string bytes = ReadFileBytes(file);
    std::string all = Records(kCount);
    ASSERT_LE(bytes.size(), all.size());
    EXPECT_EQ(all.substr(all.size() - bytes.size()), bytes) << "records missing, repeated or out of order";
    EXPECT_GE(bytes.size(), all.size() - Records(removedBefore + 1).size()) << "records after the removal lost";
}

// A file put where the folder was while the log writes: its records are dropped from
// then on, and nothing waits.
TEST_F(FileFault, ALogFolderReplacedByAFileWhileAnAsynchronousLogWrites)
{
    const std::string logPath = folder / "logs";
    HostSession host(logPath, kFileOnly);
    ASSERT_TRUE(host.IsReady());
    HandleGuard handles;
    IZelLog* log = host->GetLog("gone.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteRecords(log, 1));
    // The release drains those first; a new log finds the folder gone and a file there.
    ReleaseWithinDeadline(host, log);
    ASSERT_TRUE(DeleteFileW(Widen(logPath + "\\gone.log").c_str()));
    ASSERT_TRUE(RemoveDirectoryW(Widen(logPath).c_str()));
    WriteFileBytes(logPath, "x");

    log = host->GetLog("gone.log", LOGOPEN_ASYNC);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(WriteMoreThanThePipe(log));
    ReleaseWithinDeadline(host, log);
    EXPECT_EQ(ReadFileBytes(logPath), "x");
}

} // namespace
