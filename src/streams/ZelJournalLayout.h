#pragma once

#include "streams/ZelFileIdentity.h"

#include <stddef.h>
#include <stdint.h>

// The crash journal of an asynchronous log: its channel, kept in a file beside the log so
// that the system, which owns the file's pages, keeps what the producers put in whatever
// ends the process. Little-endian, fixed offsets:
//
//   0    magic "ZELJRNL" and a zero byte
//   8    version (1), the header's size (256), the channel's capacity (20,480)
//   20   checksum (CRC-32) of bytes 0 to 19
//   32   two anchor slots of 48 bytes (see ZelJournalAnchor); the valid one of the higher
//        sequence holds: a slot is written whole before its sequence makes it the newer,
//        so one cut off half-way leaves the other
//   128  the read position: everything before it is in the log file
//   136  the end of the copy being written: the bytes from the read position to it may be
//        in the file already, at their place, though not yet taken out
//   192  the write position: everything before it was put in whole; a record is copied
//        into the ring before this moves past it, so one half-copied is never replayed
//   256  the ring: the byte at channel position p is at 256 + p % capacity
//
// The positions have a cache line each: the producers move one, the writer the other.
namespace ZelJournalLayout {

const char kMagic[8] = {'Z', 'E', 'L', 'J', 'R', 'N', 'L', '\0'};
const uint32_t kVersion = 1;
const uint32_t kHeaderSize = 256;
const uint32_t kCapacity = 0x5000;
const uint32_t kFileSize = kHeaderSize + kCapacity;

const size_t kMagicAt = 0;
const size_t kVersionAt = 8;
const size_t kHeaderSizeAt = 12;
const size_t kCapacityAt = 16;
const size_t kChecksumAt = 20;
const size_t kFixedBytes = 20;
const size_t kAnchorsAt = 32;
const size_t kAnchorBytes = 48;
const size_t kReadAt = 128;
const size_t kCopyEndAt = 136;
const size_t kWriteAt = 192;
const size_t kRingAt = kHeaderSize;

// This channel position is at that offset of the file with this identity (its volume's
// serial and its index on the volume). Sequence 0: never written.
struct Anchor {
    uint64_t sequence;
    uint32_t volume;
    uint32_t indexHigh;
    uint32_t indexLow;
    uint32_t reserved;
    uint64_t position;
    uint64_t offset;
    uint32_t checksum; // CRC-32 of the 40 bytes before it
    uint32_t padding;
};
static_assert(sizeof(Anchor) == kAnchorBytes, "an anchor slot's bytes");
static_assert(offsetof(Anchor, checksum) == 40, "what an anchor slot's checksum covers");

// The anchor of this sequence, its checksum made.
Anchor MakeAnchor(uint64_t sequence, const ZelFileIdentity& file, uint64_t position, uint64_t offset);
// Its checksum holds.
bool IsWhole(const Anchor& anchor);
ZelFileIdentity FileOf(const Anchor& anchor);
// The slots take turns: the one this sequence is written to.
inline size_t AnchorSlotAt(uint64_t sequence)
{
    return kAnchorsAt + static_cast<size_t>(sequence % 2) * kAnchorBytes;
}

// The journal of a log is the log's file name with this after it: no pattern of log
// files (*.log) or of their backups (*.bk?) takes it. One that cannot be replayed is
// moved aside with kSetAsideSuffix after that.
const char kSuffix[] = ".zjournal";
const char kSetAsideSuffix[] = ".bad";

uint32_t Checksum(const void* data, size_t size);

} // namespace ZelJournalLayout
