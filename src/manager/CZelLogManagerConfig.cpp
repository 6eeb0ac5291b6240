// Configuration from the host's settings source.
#include "manager/CZelLogManager.h"

#include "common/CHostCallWatch.h"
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

// What a Configure takes from the source, all of it read before the manager's lock is
// taken, into storage that needs no release: the source's code never runs under a lock of
// the library's, and if it does not return, nothing is left held or allocated.
struct SettingsRead {
    char folder[kPathBufferSize];
    size_t folderLength;
    bool levelAll;
    unsigned long levelBits;
    unsigned long outputsOff;
    unsigned long long maxBytes; // 0: the key gave no value that counts
    bool daily;
    bool timestampAll;
    bool crashJournal;
};

// "LogMaxSizeKB": KiB from 1 to 4,194,303 (4 GiB less 1 KiB), in decimal digits and
// nothing else. The bytes it stands for, or 0 when the value does not count.
unsigned long long MaxBytesOf(const char* value)
{
    const unsigned long kLargestKiB = 4194303;
    unsigned long kib = 0;
    if (*value == '\0')
        return 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        kib = kib * 10 + static_cast<unsigned long>(*c - '0');
        if (kib > kLargestKiB)
            return 0;
    }
    return static_cast<unsigned long long>(kib) * 1024;
}

// Reads one key; true when the read succeeded and the whole value is the word, in any
// letter case.
bool ReadIs(IZelLogConfig* source, const char* key, char (&buffer)[kPathBufferSize], const char* word)
{
    ZelStatus status = source->GetValue(key, buffer, kValueSize);
    buffer[kPathBufferSize - 1] = '\0';
    return status >= 0 && _stricmp(buffer, word) == 0;
}

// The keys in their order. False when "LogPath" refuses the call; nothing more is read then.
// The buffer is zeroed before "LogPath" and "LevelAll" only; the later reads reuse it.
bool ReadSettings(IZelLogConfig* source, bool allLevelsOn, SettingsRead* read)
{
    char buffer[kPathBufferSize];
    memset(buffer, 0, sizeof(buffer));
    ZelStatus status = source->GetValue("LogPath", buffer, kValueSize);
    buffer[kPathBufferSize - 1] = '\0';
    size_t length = strlen(buffer);
    // A folder whose final backslash would not fit is refused whole: a cut path would
    // name another folder.
    bool needsBackslash = length > 0 && buffer[length - 1] != '\\';
    if (status < 0 || length < 3 || (needsBackslash && length + 1 > kValueSize))
        return false;
    memcpy(read->folder, buffer, length);
    if (needsBackslash)
        read->folder[length++] = '\\';
    read->folder[length] = '\0';
    read->folderLength = length;

    memset(buffer, 0, sizeof(buffer));
    read->levelAll = ReadIs(source, "LevelAll", buffer, "Yes");
    read->levelBits = 0;
    if (!read->levelAll && !allLevelsOn) {
        for (const LevelKey& level : kLevelKeys) {
            if (ReadIs(source, level.key, buffer, "Yes"))
                read->levelBits |= level.bit;
        }
    }
    read->outputsOff = 0;
    if (ReadIs(source, "LogFile", buffer, "No"))
        read->outputsOff |= LOGOUTPUT_FILE;
    if (ReadIs(source, "LogWin32Debug", buffer, "No"))
        read->outputsOff |= LOGOUTPUT_WIN32DEBUG;
    read->maxBytes = 0;
    if (source->GetValue("LogMaxSizeKB", buffer, kValueSize) >= 0) {
        buffer[kPathBufferSize - 1] = '\0';
        read->maxBytes = MaxBytesOf(buffer);
    }
    read->daily = ReadIs(source, "LogRotateDaily", buffer, "Yes");
    read->timestampAll = ReadIs(source, "LogTimestampAll", buffer, "Yes");
    read->crashJournal = ReadIs(source, "LogCrashJournal", buffer, "Yes");
    return true;
}

} // namespace

ZelStatus CZelLogManager::Configure(IZelLogConfig* source)
{
    if (!source)
        return E_POINTER;
    ReleaseHeldSource();

    SettingsRead read;
    SourceCall call = {this, source};
    CHostCallWatch watch(&CZelLogManager::OnSourceAbandoned, &call);
    bool accepted = ReadSettings(source, m_levelMask.load() == kAllLevels, &read);
    watch.Complete();
    if (!accepted)
        return E_FAIL;

    // What may fail comes before the first change, so that a failed call changes nothing.
    std::string folder(read.folder, read.folderLength);
    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return E_FAIL;
    SetLogFolder(folder);
    if (read.levelAll)
        m_levelMask.store(kAllLevels);
    else
        m_levelMask.fetch_or(read.levelBits);
    PublishLevels();
    m_outputMask.fetch_and(~read.outputsOff);
    if (read.maxBytes != 0)
        m_rotation.maxBytes = read.maxBytes;
    if (read.daily)
        m_rotation.daily = true;
    if (read.timestampAll)
        m_timestampAll = true;
    if (read.crashJournal)
        m_crashJournal = true;
    return S_OK;
}

ZelStatus CZelLogManager::ReleaseConfig()
{
    ReleaseHeldSource();
    return S_OK;
}

void CZelLogManager::ReleaseHeldSource()
{
    IZelLogConfig* held = NULL;
    {
        CScopedLock lock(m_lock.Get());
        if (!lock.Held())
            return;
        held = m_heldSource;
        m_heldSource = NULL;
    }
    if (held)
        held->Release();
}

// Runs while the source's exception unwinds past Configure, on the thread that called it.
void CZelLogManager::OnSourceAbandoned(void* context)
{
    SourceCall* call = static_cast<SourceCall*>(context);
    CZelLogManager* manager = call->manager;
    IZelLogConfig* previous = NULL;
    {
        CScopedLock lock(manager->m_lock.Get());
        if (!lock.Held())
            return;
        previous = manager->m_heldSource;
        manager->m_heldSource = call->source;
    }
    // Another call's source, left the same way meanwhile: released as the next Configure
    // would have released it.
    if (previous && previous != call->source)
        previous->Release();
}
