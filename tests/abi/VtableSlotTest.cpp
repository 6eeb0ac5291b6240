// Calls zellog.dll through raw function tables of this file's own, slot by index, so that
// a public header whose slots drift out of order cannot hide the drift from the tests.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

#define THISCALL __attribute__((thiscall))

typedef long(CDECL* GetLogManagerFn)(void** out);
typedef long(THISCALL* CountFn)(void* self);
typedef bool(THISCALL* MaskTestFn)(void* self, unsigned long bits);
typedef long(THISCALL* ConfigureFn)(void* self, void* source);
typedef void*(THISCALL* GetLogFn)(void* self, const char* name, unsigned long flags);
typedef long(THISCALL* ReleaseLogFn)(void* self, void* log);
typedef void*(THISCALL* CreateStreamFn)(void* self, unsigned long kind);
typedef long(THISCALL* ReleaseConfigFn)(void* self);

template <typename Fn>
Fn Slot(void* object, int index)
{
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Fn>(table[index]);
}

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

    EXPECT_EQ(Slot<CountFn>(manager, AddRef)(manager), 2);
    EXPECT_EQ(Slot<CountFn>(manager, Release)(manager), 1);
    EXPECT_FALSE(Slot<MaskTestFn>(manager, IsLevelEnabled)(manager, 0xFFFFFFFFUL));
    EXPECT_TRUE(Slot<MaskTestFn>(manager, IsOutputEnabled)(manager, 0x01));
    EXPECT_FALSE(Slot<MaskTestFn>(manager, IsOutputEnabled)(manager, 0));
    EXPECT_EQ(Slot<ConfigureFn>(manager, Configure)(manager, nullptr), static_cast<long>(0x80004003UL));
    EXPECT_EQ(Slot<CreateStreamFn>(manager, CreateStream)(manager, 0), nullptr);
    EXPECT_EQ(Slot<CreateStreamFn>(manager, CreateStream)(manager, 3), nullptr);
    EXPECT_EQ(Slot<ReleaseLogFn>(manager, ReleaseLog)(manager, nullptr), 0);
    EXPECT_EQ(Slot<ReleaseConfigFn>(manager, ReleaseConfig)(manager), 0);
    EXPECT_EQ(Slot<CountFn>(manager, Release)(manager), 0);
}

} // namespace
