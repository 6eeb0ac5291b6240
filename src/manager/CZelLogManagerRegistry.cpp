// The registry of named logs and the stream factory.
#include "manager/CZelLogManager.h"

#include "common/CScopedLock.h"
#include "common/Status.h"
#include "log/CZelLogNull.h"
#include "log/CZelLogSimpleText.h"
#include "streams/CZelContainerLogStream.h"
#include "streams/CZelNullLogStream.h"
#include "streams/CZelWin32DebugLogStream.h"
#include "streams/TqFileLogStream.h"

#include <memory>

namespace {

struct StreamReleaser {
    void operator()(IZelLogStream* stream) const { stream->Release(); }
};
typedef std::unique_ptr<CZelLogStreamBase, StreamReleaser> OwnedStream;

struct LogReleaser {
    void operator()(IZelLog* log) const { log->Release(); }
};
typedef std::unique_ptr<IZelLog, LogReleaser> OwnedLog;

} // namespace

IZelLog* CZelLogManager::GetLog(const char* name, unsigned long openFlags)
{
    // A null name names no file and no registry entry.
    if (!name)
        return NULL;

    CScopedLock lock(&m_lock);
    auto found = m_registry.find(name);
    if (found != m_registry.end())
        return found->second;

    // A path that would not fit its buffer is refused: a cut one would name another file.
    std::string path = GetLogFolder() + name;
    if (path.size() > kPathBufferSize - 1)
        return NULL;

    OwnedStream file(MakeStream(LOGOUTPUT_FILE));
    OwnedStream debug(MakeStream(LOGOUTPUT_WIN32DEBUG));
    if (!file && !debug)
        return m_nullLog;

    OwnedStream stream;
    if (file && debug) {
        std::unique_ptr<CZelContainerLogStream, StreamReleaser> container(new CZelContainerLogStream());
        container->AddStream(file.get());
        file.release();
        container->AddStream(debug.get());
        debug.release();
        stream.reset(container.release());
    } else {
        stream.reset(file ? file.release() : debug.release());
    }

    if (stream->Open(path.c_str(), openFlags) < 0)
        return NULL;

    OwnedLog log(new CZelLogSimpleText(stream.get(), this));
    stream.release();
    m_registry.insert(std::make_pair(std::string(name), log.get()));
    return log.release();
}

ZelStatus CZelLogManager::ReleaseLog(IZelLog* log)
{
    CScopedLock lock(&m_lock);
    for (auto entry = m_registry.begin(); entry != m_registry.end(); ++entry) {
        if (entry->second == log) {
            m_registry.erase(entry);
            log->Release();
            break;
        }
    }
    return S_OK;
}

IZelLogStream* CZelLogManager::CreateStream(unsigned long outputKind)
{
    return MakeStream(outputKind);
}

CZelLogStreamBase* CZelLogManager::MakeStream(unsigned long outputKind)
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
