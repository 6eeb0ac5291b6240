// Calls zellog.dll through raw function tables of this file's own, slot by index, so that
// a public header whose slots drift out of order cannot hide the drift from the tests.
#include "support/FakeSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The object travels in ECX and the callee pops the other arguments, so a type below that differs
// from its slot would unbalance the stack.
#define THISCALL __attribute__((thiscall))

typedef long(CDECL* GetLogManagerFn)(void** out);
typedef long(THISCALL* CountFn)(void* self);
typedef bool(THISCALL* MaskTestFn)(void* self, unsigned long bits);
typedef long(THISCALL* ConfigureFn)(void* self, void* source);
typedef void*(THISCALL* GetLogFn)(void* self, const char* name, unsigned long flags);
typedef long(THISCALL* ReleaseLogFn)(void* self, void* log);
typedef void*(THISCALL* CreateStreamFn)(void* self, unsigned long kind);
typedef long(THISCALL* ReleaseConfigFn)(void* self);

// IZelLog: the record slots are cdecl with the object first, the others thiscall.
typedef long(CDECL* LogFn)(void* self, unsigned long level, const char* format, ...);
// Variadic calls need cdecl, because only the caller knows how much it pushed. The
// LogTimedWithSource slot is called through this type too.
typedef long(CDECL* LogWithSourceFn)(void* self, unsigned long level, const char* file, long line,
                                     const char* format, ...);
typedef long(THISCALL* LogBinaryFn)(void* self, unsigned long level, unsigned long capture, const void* data,
                                    unsigned long size, bool lineEnd);
typedef long(THISCALL* EndBinaryFn)(void* self, unsigned long capture);
typedef long(THISCALL* IndentFn)(void* self, long change);

// IZelLogStream.
typedef void(THISCALL* StreamReleaseFn)(void* self);
typedef unsigned long(THISCALL* GetOutputMaskFn)(void* self);
typedef long(THISCALL* OpenFn)(void* self, const char* path, unsigned long flags);
typedef long(THISCALL* StreamCallFn)(void* self);
typedef long(THISCALL* WriteFn)(void* self, const void* data, unsigned long length);

// An object with virtual functions begins with a pointer to its table, so one read gives the table
// and the index picks the entry. Nothing checks that Fn fits the slot.
template <typename Fn>
Fn Slot(void* object, int index)
{
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Fn>(table[index]);
}

// These unscoped enums share one scope, so the release slots of a log and a stream carry a prefix
// to stay apart from the manager's Release.
enum LogSlot { Log = 0, LogWithSource = 1, LogTimed = 2, LogTimedWithSource = 3, LogBinary = 4, BeginBinary = 5,
               EndBinary = 6, LogRelease = 7, Indent = 8 };
enum StreamSlot { StreamRelease = 0, GetOutputMask = 1, Open = 2, Close = 3, Write = 4, Flush = 5 };

enum ManagerSlot { AddRef = 0, Release = 1, Configure = 2, IsLevelEnabled = 3, IsOutputEnabled = 4,
                   GetLog = 5, ReleaseLog = 6, CreateStream = 7, ReleaseConfig = 8 };

TEST(RawVtable, ManagerSlotsByIndex)
{
    LoadedLibrary dll;
    ASSERT_NE(dll.Get(), nullptr);
    auto get = dll.Proc<GetLogManagerFn>("GetLogManager");
    ASSERT_NE(get, nullptr);
    void* manager = nullptr;
    ASSERT_EQ(get(&manager), 0);

    // GetLogManager already gave one reference, so AddRef makes it 2; the two Release calls return
    // 1 and then 0.
    EXPECT_EQ(Slot<CountFn>(manager, AddRef)(manager), 2);
    EXPECT_EQ(Slot<CountFn>(manager, Release)(manager), 1);
    // Before any Configure no level is on, even with every bit asked for, while the file output
    // is. An empty mask matches nothing.
    EXPECT_FALSE(Slot<MaskTestFn>(manager, IsLevelEnabled)(manager, 0xFFFFFFFFUL));
    EXPECT_TRUE(Slot<MaskTestFn>(manager, IsOutputEnabled)(manager, 0x01));
    EXPECT_FALSE(Slot<MaskTestFn>(manager, IsOutputEnabled)(manager, 0));
    // E_POINTER; the cast turns the unsigned constant into the negative long that the slot
    // returns.
    EXPECT_EQ(Slot<ConfigureFn>(manager, Configure)(manager, nullptr), static_cast<long>(0x80004003UL));
    // A stream kind is a single output bit: neither no bit nor two bits together yield a stream.
    EXPECT_EQ(Slot<CreateStreamFn>(manager, CreateStream)(manager, 0), nullptr);
    EXPECT_EQ(Slot<CreateStreamFn>(manager, CreateStream)(manager, 3), nullptr);
    EXPECT_EQ(Slot<ReleaseLogFn>(manager, ReleaseLog)(manager, nullptr), 0);
    EXPECT_EQ(Slot<ReleaseConfigFn>(manager, ReleaseConfig)(manager), 0);
    EXPECT_EQ(Slot<CountFn>(manager, Release)(manager), 0);
}

class RawVtableOnAConfiguredManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dll.Get(), nullptr);
        ASSERT_EQ(dll.Proc<GetLogManagerFn>("GetLogManager")(&manager), 0);
        // Cast to the interface before it becomes void*, so that the DLL receives the address of
        // the IZelLogConfig part and finds its table there.
        ASSERT_EQ(Slot<ConfigureFn>(manager, Configure)(manager, static_cast<IZelLogConfig*>(&settings)), 0);
    }
    // Runs before the members are destroyed, while dll still exists. They then go in reverse
    // order: dll before the settings and the folder.
    void TearDown() override { Slot<CountFn>(manager, Release)(manager); }

    TempFolder folder;
    FakeSettings settings{{"LogPath", folder.Path()}, {"LevelAll", "Yes"}, {"LogWin32Debug", "No"}};
    LoadedLibrary dll;
    void* manager = nullptr;
};

TEST_F(RawVtableOnAConfiguredManager, LogSlotsByIndex)
{
    void* log = Slot<GetLogFn>(manager, GetLog)(manager, "abi.log", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(Slot<LogFn>(log, Log)(log, 0x02, "a %d %s %c", 1, "two", '3'), 0);
    // Indent returns the depth it replaces: 0 here, then 2 when the later call with 0 takes the
    // indentation back.
    EXPECT_EQ(Slot<IndentFn>(log, Indent)(log, 2), 0);
    EXPECT_EQ(Slot<LogWithSourceFn>(log, LogWithSource)(log, 0x01, "d\\f.cpp", 9, "b %x", 0xABu), 0);
    EXPECT_EQ(Slot<IndentFn>(log, Indent)(log, 0), 2);
    EXPECT_EQ(Slot<LogFn>(log, LogTimed)(log, 0x20, "t"), 0);
    EXPECT_EQ(Slot<LogWithSourceFn>(log, LogTimedWithSource)(log, 0x20, "w", -1, "u"), 0);
    EXPECT_EQ(Slot<LogFn>(log, Log)(log, 0x02, nullptr), static_cast<long>(0x80004003UL));
    // Capture 0 writes straight to the log. The leading zero byte shows that the size, not a
    // terminator, ends the data.
    EXPECT_EQ(Slot<LogBinaryFn>(log, LogBinary)(log, 0x04, 0, "\0z", 2, true), 0);
    // No BeginBinary handed out 12345, so it is refused with E_INVALIDARG; so is ending capture 0,
    // which stands for no capture.
    EXPECT_EQ(Slot<LogBinaryFn>(log, LogBinary)(log, 0x04, 12345, "z", 1, true), static_cast<long>(0x80070057UL));
    EXPECT_EQ(Slot<EndBinaryFn>(log, EndBinary)(log, 0), static_cast<long>(0x80070057UL));
    EXPECT_EQ(Slot<ReleaseLogFn>(manager, ReleaseLog)(manager, log), 0);

    std::string file = ReadFileBytes(folder / "abi.log");
    // The source path is cut to f.cpp, 0xAB prints as ab, and the two tabs come from Indent(2).
    const std::string head = "DEBUG: a 1 two 3\r\n\t\tERROR: f.cpp: 9 b ab\r\n";
    EXPECT_EQ(file.substr(0, head.size()), head);
    // The explicit 21 keeps the bytes from the embedded zero on; without it the string would end
    // after 17. As this tail is unbroken and last, the refused calls wrote nothing.
    const std::string tail = std::string("w: -1 u\r\nBINARY: \0z\r\n", 21);
    // A shorter file would make the subtraction below wrap round and substr throw.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
}

TEST_F(RawVtableOnAConfiguredManager, StreamSlotsByIndex)
{
    void* stream = Slot<CreateStreamFn>(manager, CreateStream)(manager, 0x01);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Slot<GetOutputMaskFn>(stream, GetOutputMask)(stream), 0x01UL);
    std::string path = folder / "stream.bin";
    EXPECT_EQ(Slot<OpenFn>(stream, Open)(stream, path.c_str(), 0), 0);
    EXPECT_EQ(Slot<WriteFn>(stream, Write)(stream, "bytes", 5), 0);
    EXPECT_EQ(Slot<StreamCallFn>(stream, Flush)(stream), 0);
    EXPECT_EQ(Slot<StreamCallFn>(stream, Close)(stream), 0);
    // Close has shut the file, so the write fails with E_FAIL, and the final read shows that
    // "late" never reached it.
    EXPECT_EQ(Slot<WriteFn>(stream, Write)(stream, "late", 4), static_cast<long>(0x80004005UL));
    Slot<StreamReleaseFn>(stream, StreamRelease)(stream);
    EXPECT_EQ(ReadFileBytes(path), "bytes");
}

} // namespace
