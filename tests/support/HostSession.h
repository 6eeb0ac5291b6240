#pragma once

#include "support/FakeSettings.h"
#include "support/TestSupport.h"

#include <map>
#include <string>

// zellog.dll (or another build of it) used the way a host uses it: loaded from beside the
// program, its manager taken with GetLogManager and configured with every level on and
// the given log folder (plus any other settings), given back with Release and unloaded
// at the end.
class HostSession {
public:
    explicit HostSession(const std::string& logPath, std::map<std::string, std::string> settings = {},
                         const char* dll = "zellog.dll");
    ~HostSession();

    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    bool IsReady() const { return m_manager != nullptr && configureStatus == 0; }
    IZelLogManager* operator->() const { return m_manager; }
    IZelLogManager* Manager() const { return m_manager; }
    PFN_GetLogManager GetLogManager() const { return m_getLogManager; }
    const LoadedLibrary& Library() const { return m_dll; }

    // The last Release and FreeLibrary, now; the destructor then does nothing.
    void End();

    ZelStatus configureStatus = -1;

private:
    LoadedLibrary m_dll;
    PFN_GetLogManager m_getLogManager = nullptr;
    IZelLogManager* m_manager = nullptr;
};
