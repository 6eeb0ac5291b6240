// The file block of a dump on real files: the manager's own file streams in a folder of
// the test's own.
#include "log/CZelLogSimpleText.h"
#include "manager/CZelLogManager.h"

#include "support/ConfiguredManager.h"
#include "support/FakeSettings.h"
#include "support/RecordingLogFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFileWritten = "\r\n>>>>>>>>>> Binary output - in file:";
const std::string kFileFailed = "\r\nFailed to log binary data, file:";

class DumpFiles : public RecordingLogFixture {
protected:
    void SetUp() override { Open({}); }
    void TearDown() override { Close(); }

    // A test may call this again to swap the manager for one with other settings; extra values
    // overwrite the defaults under the same key. The settings object dies on return, so the
    // manager must be finished with it by then.
    void Open(std::initializer_list<std::pair<const std::string, std::string>> extra)
    {
        Close();
        FakeSettings settings{{"LogPath", folder.Path()}, {"LevelAll", "Yes"}};
        for (const auto& value : extra)
            settings.values[value.first] = value.second;
        manager.reset(new CZelLogManager());
        ASSERT_EQ(manager->Configure(&settings), 0);
        OpenLogOn(manager.get());
    }
    // The log goes before the manager it was opened on. Open calls this first, so it must also
    // work when nothing is open yet.
    void Close()
    {
        CloseLog();
        manager.reset();
    }

    // One capture of the bytes, dumped to a file only; what the log received.
    std::string Dump(const std::string& name, const std::string& bytes)
    {
        stream->writes.clear();
        ZelCaptureHandle handle = 0;
        EXPECT_EQ(log->BeginBinary(name.c_str(), LOGDUMP_FILE, &handle), 0);
        EXPECT_EQ(log->LogBinary(LOGLEVEL_BINARY, handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                                 false),
                  0);
        EXPECT_EQ(log->EndBinary(handle), 0);
        return stream->Joined();
    }

    TempFolder folder;
    ManagerPtr manager;
};

TEST_F(DumpFiles, TheFileHoldsExactlyTheBytesAndTheLogNamesIt)
{
    // The literal is split because \xFFe would be read as one longer hex escape. The explicit
    // length of 8 (five bytes, then "end") keeps the zero byte, which would otherwise end the
    // string after "a".
    const std::string bytes("a\0\r\n\xFF" "end", 8);
    EXPECT_EQ(Dump("frames.bin", bytes), kFileWritten + folder.Path() + "frames.bin\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "frames.bin"), bytes);
}

TEST_F(DumpFiles, AFileThatCannotBeOpenedGivesTheFailureLine)
{
    // A file stands where the dump's folder would have to be.
    WriteFileBytes(folder / "blocker", "x");
    // Dump expects 0 from its three calls here too, so a failed open shows in the log line and not
    // in a status.
    EXPECT_EQ(Dump("blocker\\frames.bin", "xy"), kFileFailed + folder.Path() + "blocker\\frames.bin\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "blocker"), "x");
}

TEST_F(DumpFiles, WithFileOutputOffNothingAtAllIsWritten)
{
    Open({{"LogFile", "No"}});
    EXPECT_EQ(Dump("frames.bin", "xy"), "");
    EXPECT_EQ(stream->writeCalls, 0u);
    EXPECT_FALSE(FileExists(folder / "frames.bin"));
}

TEST_F(DumpFiles, ASecondDumpMovesTheFirstIntoTheBackups)
{
    // The backup number takes the place of the extension: frames.bin moves to frames.bk0. One
    // repeat makes one backup, so bk1 must not exist.
    Dump("frames.bin", "first");
    Dump("frames.bin", "second");
    EXPECT_EQ(ReadFileBytes(folder / "frames.bin"), "second");
    EXPECT_EQ(ReadFileBytes(folder / "frames.bk0"), "first");
    EXPECT_FALSE(FileExists(folder / "frames.bk1"));
}

} // namespace
