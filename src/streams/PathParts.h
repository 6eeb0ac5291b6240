#pragma once

#include <stddef.h>

// Byte-wise path splitting. The separators and the dot are ASCII and never part of a
// UTF-8 sequence, so UTF-8 paths split correctly. Pieces are not limited in size: only
// a whole name has to fit its buffer.

// The length of text, or limit when no terminating zero comes within limit bytes.
size_t BoundedLength(const char* text, size_t limit);

// The bytes of the drive and folder: up to and including the last backslash or slash,
// or the colon of a bare drive ("C:name"); 0 for a bare name.
size_t FolderPartLength(const char* path, size_t length);

// The bytes before the extension, which starts at the last dot of the file name.
size_t StemLength(const char* path, size_t length);
