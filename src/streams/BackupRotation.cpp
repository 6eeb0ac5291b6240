#include "streams/BackupRotation.h"

#include "common/CWidePath.h"
#include "common/Status.h"
#include "streams/PathParts.h"

#include <io.h>
#include <stdio.h>
#include <string.h>

namespace {

const int kGenerations = 16;
// ".bk" and one hexadecimal digit.
const size_t kBackupSuffixLength = 4;

bool Exists(const CWidePath& path)
{
    return _waccess_s(path.Get(), 0) == 0;
}

// One round: the target goes, then the source takes its name. A round whose names
// cannot be converted does nothing at all, so that no target is lost for a move that
// cannot follow.
void ShiftOne(const char* target, const char* source)
{
    CWidePath wideTarget(target);
    CWidePath wideSource(source);
    if (!wideTarget.Get() || !wideSource.Get())
        return;
    if (Exists(wideTarget))
        DeleteFileW(wideTarget.Get());
    if (Exists(wideSource))
        MoveFileW(wideSource.Get(), wideTarget.Get());
}

void BackupName(char* buffer, const char* path, size_t stemLength, int generation)
{
    snprintf(buffer, kPathBufferSize, "%.*s.bk%x", static_cast<int>(stemLength), path, generation);
}

} // namespace

void RotateBackups(const char* pathUtf8)
{
    if (!pathUtf8)
        return;
    size_t length = BoundedLength(pathUtf8, kPathBufferSize);
    if (length >= kPathBufferSize)
        return;
    size_t stem = StemLength(pathUtf8, length);

    // All backup names have one length. When they do not fit, every round is skipped
    // rather than run on a cut name, which would be some other file.
    if (stem + kBackupSuffixLength < kPathBufferSize) {
        char target[kPathBufferSize];
        char source[kPathBufferSize];
        for (int generation = kGenerations - 1; generation >= 0; --generation) {
            BackupName(target, pathUtf8, stem, generation);
            if (generation > 0)
                BackupName(source, pathUtf8, stem, generation - 1);
            else
                memcpy(source, pathUtf8, length + 1);
            ShiftOne(target, source);
        }
    }

    // A log that could not become bk0 is removed, so the stream starts an empty file.
    CWidePath widePath(pathUtf8);
    if (widePath.Get() && Exists(widePath))
        DeleteFileW(widePath.Get());
}
