#pragma once

#include <stddef.h>

// Shifts the sixteen backups of a log file one generation up (name.bk0, the newest, to
// name.bkf, the oldest, beside the log; the log's own extension is not part of the
// name) and makes the log itself the newest backup. Path in UTF-8.
//
// Nothing is ever destroyed that could not be moved: only the oldest backup is deleted,
// to make room. Where a generation cannot move up (held open, a name that does not fit),
// it and every generation below it, the log included, stay where they are; the rounds
// above it go on. A log that is not there, or holds nothing, is not rotated at all: the
// backups would move up for no file and push the oldest out. Returns true when no record
// is left at the log's own path afterwards (its opener starts an empty file), false when
// the log is still there (its opener then appends to it).
bool RotateBackups(const char* pathUtf8);

// The backups a log keeps: bk0, the newest, to bkf.
const int kBackupGenerations = 16;
// What a backup's name has after the log's stem: ".bk" and one hexadecimal digit.
const size_t kBackupSuffixLength = 4;

// The name of a log's backup of this generation: the stem of the log's path, ".bk" and the
// generation in one lowercase hexadecimal digit, terminated. The buffer takes stemLength +
// kBackupSuffixLength + 1 bytes.
void BackupName(char* buffer, const char* pathUtf8, size_t stemLength, int generation);
