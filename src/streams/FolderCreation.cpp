#include "streams/FolderCreation.h"

#include "common/CWidePath.h"
#include "common/Status.h"
#include "streams/PathParts.h"

#include <io.h>
#include <string.h>

namespace {

bool Exists(const char* pathUtf8)
{
    CWidePath wide(pathUtf8);
    return wide.Get() && _waccess_s(wide.Get(), 0) == 0;
}

bool MakeFolder(const char* pathUtf8)
{
    CWidePath wide(pathUtf8);
    return wide.Get() && CreateDirectoryW(wide.Get(), NULL);
}

} // namespace

ZelStatus CreateFolderPath(const char* folderUtf8)
{
    if (!folderUtf8)
        return E_POINTER;
    if (folderUtf8[0] == '\0')
        return S_OK;
    size_t length = BoundedLength(folderUtf8, kPathBufferSize);
    if (length >= kPathBufferSize)
        return E_FAIL;

    char folder[kPathBufferSize];
    memcpy(folder, folderUtf8, length + 1);
    if (folder[length - 1] == '\\')
        folder[--length] = '\0';

    if (Exists(folderUtf8))
        return S_OK;

    // Only the backslash separates here. A name without one (a bare drive, a relative
    // name, a path written with slashes) has no parent to make first and is created as
    // it stands; the parent is always shorter, so the calls come to an end.
    const char* lastBackslash = strrchr(folder, '\\');
    if (lastBackslash) {
        char parent[kPathBufferSize];
        size_t parentLength = static_cast<size_t>(lastBackslash - folder);
        memcpy(parent, folder, parentLength);
        parent[parentLength] = '\0';
        if (!Exists(parent) && FAILED(CreateFolderPath(parent)))
            return E_FAIL;
    }
    return MakeFolder(folder) ? S_OK : E_FAIL;
}
