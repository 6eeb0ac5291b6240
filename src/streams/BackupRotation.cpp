#include "streams/BackupRotation.h"

#include "common/CWidePath.h"
#include "common/Status.h"
#include "streams/PathParts.h"

#include <string.h>

namespace {

bool Exists(const CWidePath& path)
{
    return GetFileAttributesW(path.Get()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes the oldest backup to make room for the one below it.
bool MakeRoom(const CWidePath& oldest)
{
    return !Exists(oldest) || DeleteFileW(oldest.Get()) || !Exists(oldest);
}

// One round: the source takes the target's name, which must be free. MoveFileExW without
// replacing never overwrites a file that could not move on itself.
bool ShiftOne(const char* target, const char* source, bool oldest)
{
    CWidePath wideTarget(target);
    CWidePath wideSource(source);
    if (!wideTarget.Get() || !wideSource.Get())
        return false;
    if (!Exists(wideSource))
        return true;
    if (oldest && !MakeRoom(wideTarget))
        return false;
    return MoveFileExW(wideSource.Get(), wideTarget.Get(), 0) != FALSE;
}

bool Exists(const char* pathUtf8)
{
    CWidePath wide(pathUtf8);
    return wide.Get() && Exists(wide);
}

// A file there with at least one byte in it.
bool HoldsBytes(const char* pathUtf8)
{
    CWidePath wide(pathUtf8);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!wide.Get() || !GetFileAttributesExW(wide.Get(), GetFileExInfoStandard, &data))
        return false;
    return data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
}

} // namespace

void BackupName(char* buffer, const char* pathUtf8, size_t stemLength, int generation)
{
    memcpy(buffer, pathUtf8, stemLength);
    memcpy(buffer + stemLength, ".bk", 3);
    buffer[stemLength + 3] = "0123456789abcdef"[generation];
    buffer[stemLength + 4] = '\0';
}

bool RotateBackups(const char* pathUtf8)
{
    if (!pathUtf8)
        return false;
    size_t length = BoundedLength(pathUtf8, kPathBufferSize);
    if (length >= kPathBufferSize)
        return false;
    if (!HoldsBytes(pathUtf8))
        return true;
    size_t stem = StemLength(pathUtf8, length);

    // All backup names have one length: when they do not fit, no round can run, and the
    // log stays rather than be lost.
    if (stem + kBackupSuffixLength >= kPathBufferSize)
        return !Exists(pathUtf8);

    char target[kPathBufferSize];
    char source[kPathBufferSize];
    for (int generation = kBackupGenerations - 1; generation >= 0; --generation) {
        BackupName(target, pathUtf8, stem, generation);
        if (generation > 0)
            BackupName(source, pathUtf8, stem, generation - 1);
        else
            memcpy(source, pathUtf8, length + 1);
        // A source that cannot move up keeps everything below it in place.
        if (!ShiftOne(target, source, generation == kBackupGenerations - 1))
            break;
    }
    return !Exists(pathUtf8);
}
