#include "streams/FolderCreation.h"

#include "common/CWidePath.h"
#include "common/Status.h"
#include "streams/PathParts.h"

#include <string.h>

namespace {

bool IsFolder(const CWidePath& wide)
{
    DWORD attributes = GetFileAttributesW(wide.Get());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const char* pathUtf8)
{
    CWidePath wide(pathUtf8);
    return wide.Get() && GetFileAttributesW(wide.Get()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const char* pathUtf8)
{
    CWidePath wide(pathUtf8);
    if (!wide.Get())
        return false;
    if (CreateDirectoryW(wide.Get(), NULL))
        return true;
    // Made by another log, or by another thread of ours, since we looked.
    return GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(wide);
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
    if (Exists(folderUtf8))
        return S_OK;

    char folder[kPathBufferSize];
    memcpy(folder, folderUtf8, length + 1);
    if (folder[length - 1] == '\\')
        folder[--length] = '\0';

    // Up to the highest folder that is missing, then down again making each one. A name
    // with no backslash left (a bare drive, a relative name) has no parent and is made as
    // it stands. Iterative, so a deep chain costs no stack.
    size_t end = length;
    for (;;) {
        size_t separator = end;
        while (separator > 0 && folder[separator - 1] != '\\')
            --separator;
        if (separator <= 1)
            break;
        folder[separator - 1] = '\0';
        bool parentExists = Exists(folder);
        folder[separator - 1] = '\\';
        if (parentExists)
            break;
        end = separator - 1;
    }
    for (;;) {
        char kept = folder[end];
        folder[end] = '\0';
        bool made = MakeFolder(folder);
        folder[end] = kept;
        if (!made)
            return E_FAIL;
        if (end == length)
            return S_OK;
        ++end;
        while (end < length && folder[end] != '\\')
            ++end;
    }
}
