// Configuration from the host's settings source.
#include "manager/CZelLogManager.h"

#include "common/CScopedLock.h"
#include "common/Status.h"

#include <string.h>

namespace {

// The source is told 259 bytes and gets 260, so a value that fills the stated size
// still ends in a zero byte.
const unsigned long kValueSize = static_cast<unsigned long>(kPathBufferSize - 1);

struct LevelKey {
    const char* key;
    unsigned long bit;
};

const LevelKey kLevelKeys[] = {
    {"LevelError", LOGLEVEL_ERROR},           {"LevelDebug", LOGLEVEL_DEBUG},
    {"LevelBinary", LOGLEVEL_BINARY},         {"LevelEntry_Exit", LOGLEVEL_ENTRY_EXIT},
    {"LevelTiming", LOGLEVEL_TIMING},         {"LevelFreeText", LOGLEVEL_FREETEXT},
};

// Reads one key; true when the read succeeded and the whole value is the word, in any
// letter case.
bool ReadIs(IZelLogConfig* source, const char* key, char (&buffer)[kPathBufferSize], const char* word)
{
    ZelStatus status = source->GetValue(key, buffer, kValueSize);
    buffer[kPathBufferSize - 1] = '\0';
    return status >= 0 && _stricmp(buffer, word) == 0;
}

} // namespace

ZelStatus CZelLogManager::Configure(IZelLogConfig* source)
{
    if (!source)
        return E_POINTER;

    CScopedLock lock(&m_lock);
    if (m_heldSource) {
        m_heldSource->Release();
        m_heldSource = NULL;
    }
    // Held until the call returns normally, so that a source whose call does not return
    // is released by the next Configure, ReleaseConfig or the teardown.
    m_heldSource = source;

    char buffer[kPathBufferSize];
    memset(buffer, 0, sizeof(buffer));
    ZelStatus status = source->GetValue("LogPath", buffer, kValueSize);
    buffer[kPathBufferSize - 1] = '\0';
    size_t length = strlen(buffer);
    // A folder whose final backslash would not fit is refused whole: a cut path would
    // name another folder.
    bool needsBackslash = length > 0 && buffer[length - 1] != '\\';
    if (status < 0 || length < 3 || (needsBackslash && length + 1 > kValueSize)) {
        m_heldSource = NULL;
        return E_FAIL;
    }
    std::string folder(buffer, length);
    if (needsBackslash)
        folder += '\\';
    SetLogFolder(folder);

    memset(buffer, 0, sizeof(buffer));
    if (ReadIs(source, "LevelAll", buffer, "Yes"))
        m_levelMask.store(kAllLevels);
    if (m_levelMask.load() != kAllLevels) {
        for (const LevelKey& level : kLevelKeys) {
            if (ReadIs(source, level.key, buffer, "Yes"))
                m_levelMask.store(m_levelMask.load() | level.bit);
        }
    }
    if (ReadIs(source, "LogFile", buffer, "No"))
        m_outputMask.store(m_outputMask.load() & ~LOGOUTPUT_FILE);
    if (ReadIs(source, "LogWin32Debug", buffer, "No"))
        m_outputMask.store(m_outputMask.load() & ~LOGOUTPUT_WIN32DEBUG);

    m_heldSource = NULL;
    return S_OK;
}

ZelStatus CZelLogManager::ReleaseConfig()
{
    CScopedLock lock(&m_lock);
    if (m_heldSource) {
        m_heldSource->Release();
        m_heldSource = NULL;
    }
    return S_OK;
}
