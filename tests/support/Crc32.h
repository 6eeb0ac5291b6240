#pragma once

#include <stddef.h>
#include <stdint.h>

// CRC-32 as zip and PNG have it (reflected, polynomial 0xEDB88320, starting from and
// ending with all bits inverted), written here apart from the library's so that what
// the library writes is checked against the algorithm, not against itself.
inline uint32_t Crc32(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
