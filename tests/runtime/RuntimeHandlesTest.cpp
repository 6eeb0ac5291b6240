// The semaphores that the static runtime of a DLL of zellog's build makes at load, which it
// never closes itself: the DLL protects them from other closers and closes them at
// FreeLibrary only while they still are its own. Closing a value that has since become
// someone else's handle would break that owner.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Handle values are multiples of 4, handed out lowest free first; the test program holds
// far fewer than this.
const ULONG_PTR kHandleWalkLimit = 0x4000;

std::vector<HANDLE> ProtectedHandles()
{
    std::vector<HANDLE> handles;
    for (ULONG_PTR value = 4; value < kHandleWalkLimit; value += 4) {
        DWORD flags = 0;
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_PROTECT_FROM_CLOSE))
            handles.push_back(handle);
    }
    return handles;
}

bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// The runtime probe, loaded, with the protected handles that its load brought.
class LoadedProbe {
public:
    LoadedProbe() : m_before(ProtectedHandles()), m_probe("zellog_runtime_probe.dll")
    {
        for (HANDLE handle : ProtectedHandles())
            if (std::find(m_before.begin(), m_before.end(), handle) == m_before.end())
                m_new.push_back(handle);
    }

    bool IsLoaded() const { return m_probe.Get() != NULL; }
    const std::vector<HANDLE>& NewProtectedHandles() const { return m_new; }
    void Free() { m_probe.Free(); }

private:
    std::vector<HANDLE> m_before;
    LoadedLibrary m_probe;
    std::vector<HANDLE> m_new;
};

TEST(RuntimeHandles, TheRuntimesSemaphoresCloseAtFreeLibraryAndNotBefore)
{
    LoadedProbe probe;
    ASSERT_TRUE(probe.IsLoaded()) << "error " << GetLastError();
    // The unwinder's lock and the emulated TLS's.
    ASSERT_EQ(probe.NewProtectedHandles().size(), 2u);
    for (HANDLE semaphore : probe.NewProtectedHandles())
        EXPECT_FALSE(CloseHandle(semaphore)) << "a stray CloseHandle closed the runtime's " << semaphore;
    probe.Free();
    for (HANDLE semaphore : probe.NewProtectedHandles())
        EXPECT_FALSE(IsOpen(semaphore)) << semaphore << " outlived the DLL";
}

// Someone takes the mark off the runtime's semaphores and closes them; the host's next
// handles get their values. FreeLibrary must leave those alone.
TEST(RuntimeHandles, FreeLibraryLeavesAValueThatIsNoLongerTheRuntimes)
{
    LoadedProbe probe;
    ASSERT_TRUE(probe.IsLoaded()) << "error " << GetLastError();
    const std::vector<HANDLE>& taken = probe.NewProtectedHandles();
    ASSERT_FALSE(taken.empty());
    for (HANDLE semaphore : taken) {
        ASSERT_TRUE(SetHandleInformation(semaphore, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0));
        ASSERT_TRUE(CloseHandle(semaphore));
    }
    std::vector<HANDLE> events;
    for (size_t i = 0; i < taken.size(); ++i)
        events.push_back(CreateEventW(NULL, TRUE, FALSE, NULL));
    // The values just freed are the first handed out again.
    ASSERT_TRUE(std::is_permutation(events.begin(), events.end(), taken.begin()));

    probe.Free();
    for (HANDLE event : events) {
        EXPECT_TRUE(SetEvent(event)) << "FreeLibrary closed the host's " << event;
        CloseHandle(event);
    }
}

} // namespace
