// The registry of named logs and the stream factory.
#include "manager/CZelLogManager.h"

#include "common/CScopedLock.h"
#include "common/CZelProcessEnd.h"
#include "common/Status.h"
#include "log/CZelLogBoundary.h"
#include "log/CZelLogNull.h"
#include "streams/CZelContainerLogStream.h"
#include "streams/CZelNullLogStream.h"
#include "streams/CZelWin32DebugLogStream.h"
#include "streams/TqFileLogStream.h"

#include <memory>
#include <new>

namespace {

struct StreamReleaser {
    void operator()(IZelLogStream* stream) const { stream->Release(); }
};
typedef std::unique_ptr<CZelLogStreamBase, StreamReleaser> OwnedStream;

// The memory of a log, taken before its stream is opened and built into after.
struct RoomReleaser {
    void operator()(void* room) const { ::operator delete(room); }
};
typedef std::unique_ptr<void, RoomReleaser> LogRoom;

static_assert(noexcept(new (static_cast<void*>(nullptr)) CZelLogBoundary(nullptr, nullptr, false)),
               "a log is built without failing, once its stream is open");

} // namespace

// Everything that can fail for want of memory is done before the stream is opened: an
// open rotates the file's backups, and a log that could not be registered after it would
// have pushed the oldest backup out for nothing.
IZelLog* CZelLogManager::GetLog(const char* name, unsigned long openFlags)
{
    // A null name names no file and no registry entry.
    if (!name)
        return NULL;

    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return NULL;
    auto found = m_registry.find(name);
    if (found != m_registry.end())
        return found->second;
    // While the process ends no log is made: the heap's lock may be an ended thread's.
    if (CZelProcessEnd::IsEnding())
        return NULL;

    OwnedStream file(CreateStream(LOGOUTPUT_FILE));
    OwnedStream debug(CreateStream(LOGOUTPUT_WIN32DEBUG));
    if (!file && !debug)
        return m_nullLog;
    // A log's file rotates as configured when it is opened; a dump's file never does.
    if (file) {
        static_cast<TqFileLogStream*>(file.get())->SetRotation(m_rotation);
        static_cast<TqFileLogStream*>(file.get())->SetCrashJournal(m_crashJournal);
    }

    // A path that would not fit its buffer is refused where a file would be opened on it:
    // a cut one would name another file. The debugger output has no use for the path.
    std::string path = GetLogFolder() + name;
    if (file && path.size() > kPathBufferSize - 1)
        return NULL;

    OwnedStream stream;
    if (file && debug) {
        std::unique_ptr<CZelContainerLogStream, StreamReleaser> container(new CZelContainerLogStream());
        if (container->AddStream(file.get()) < 0)
            return NULL;
        file.release();
        if (container->AddStream(debug.get()) < 0)
            return NULL;
        debug.release();
        stream.reset(container.release());
    } else {
        stream.reset(file ? file.release() : debug.release());
    }

    // The registry entry comes ready-made: moving its node into the registry allocates nothing.
    std::map<std::string, CZelLogBoundary*, std::less<>> entry;
    entry.emplace(name, nullptr);
    LogRoom room(::operator new(sizeof(CZelLogBoundary)));

    if (stream->Open(path.c_str(), openFlags) < 0)
        return NULL;

    CZelLogBoundary* log = new (room.release()) CZelLogBoundary(stream.release(), this, m_timestampAll);
    auto node = entry.extract(entry.begin());
    node.mapped() = log;
    m_registry.insert(std::move(node));
    return log;
}

ZelStatus CZelLogManager::ReleaseLog(IZelLog* log)
{
    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return S_OK;
    for (auto entry = m_registry.begin(); entry != m_registry.end(); ++entry) {
        if (entry->second == log) {
            m_registry.erase(entry);
            log->Release();
            break;
        }
    }
    return S_OK;
}

void CZelLogManager::PublishLevels()
{
    unsigned long mask = m_levelMask.load();
    for (auto& entry : m_registry)
        entry.second->SetLevels(mask);
}

CZelLogStreamBase* CZelLogManager::CreateStream(unsigned long outputKind)
{
    if (!IsOutputEnabled(outputKind))
        return NULL;
    switch (outputKind) {
    case 0:
        return new CZelNullLogStream();
    case LOGOUTPUT_FILE:
        return new TqFileLogStream();
    case LOGOUTPUT_WIN32DEBUG:
        return new CZelWin32DebugLogStream();
    default:
        return NULL;
    }
}
