/*
 * Loads the library, takes its manager and configures it; a step that fails returns early and
 * leaves configureStatus at -1.
 */
#include "support/HostSession.h"

HostSession::HostSession(const std::string& logPath, std::map<std::string, std::string> settings, const char* dll)
    : m_dll(dll)
{
    if (!m_dll.Get())
        return;
    m_getLogManager = m_dll.Proc<PFN_GetLogManager>("GetLogManager");
    if (!m_getLogManager || m_getLogManager(&m_manager) != 0 || !m_manager)
        return;
    FakeSettings source;
    source.values = settings;
    // Replaces any LogPath among the settings, whereas a LevelAll given there is kept.
    source.values["LogPath"] = logPath;
    if (!source.values.count("LevelAll"))
        source.values["LevelAll"] = "Yes";
    configureStatus = m_manager->Configure(&source);
}

HostSession::~HostSession()
{
    End();
}

void HostSession::End()
{
    // The manager's code lies in the library, so it is released before the unload.
    if (m_manager)
        m_manager->Release();
    m_manager = nullptr;
    m_dll.Free();
}
