#include "streams/ZelJournalLayout.h"

// CRC-32 as zip has it (reflected, polynomial 0xEDB88320), a bit at a time: it covers a
// few dozen bytes at an anchor's change or a replay.
uint32_t ZelJournalLayout::Checksum(const void* data, size_t size)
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

ZelJournalLayout::Anchor ZelJournalLayout::MakeAnchor(uint64_t sequence, const ZelFileIdentity& file,
                                                      uint64_t position, uint64_t offset)
{
    Anchor anchor = {};
    anchor.sequence = sequence;
    anchor.volume = file.volume;
    anchor.indexHigh = file.indexHigh;
    anchor.indexLow = file.indexLow;
    anchor.position = position;
    anchor.offset = offset;
    anchor.checksum = Checksum(&anchor, offsetof(Anchor, checksum));
    return anchor;
}

bool ZelJournalLayout::IsWhole(const Anchor& anchor)
{
    return anchor.checksum == Checksum(&anchor, offsetof(Anchor, checksum));
}

ZelFileIdentity ZelJournalLayout::FileOf(const Anchor& anchor)
{
    return ZelFileIdentity{anchor.volume, anchor.indexHigh, anchor.indexLow};
}
