#pragma once

// Shifts the sixteen backups of a log file one generation up (name.bk0, the newest, to
// name.bkf, the oldest, beside the log; the log's own extension is not part of the
// name) and makes the log itself the newest backup, so that its path is free
// afterwards. Path in UTF-8. Nothing is reported: a step that fails is passed over.
void RotateBackups(const char* pathUtf8);
