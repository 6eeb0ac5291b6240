/*
 * Builds a journal image in memory, field by field at fixed offsets, and reads one back. A CRC-32
 * stored right behind them covers the first 20 bytes of the header and the first 40 of each anchor
 * slot. The read and write positions lie outside both, so Hold can move them without resealing.
 * The reading side takes bytes of any size, because Get32 and Get64 give 0 for a field past the
 * end.
 */
#include "support/JournalFile.h"

#include "support/Crc32.h"
#include "support/TestSupport.h"

#include <string.h>

namespace {

const char kMagic[8] = {'Z', 'E', 'L', 'J', 'R', 'N', 'L', '\0'};
const size_t kSealed = 20;
const size_t kAnchorSealed = 40;

} // namespace

JournalFile::JournalFile() : m_bytes(kFileSize, '\0')
{
    m_bytes.replace(0, sizeof(kMagic), kMagic, sizeof(kMagic));
    // Only the last of these three writes reseals: the checksum covers the magic and all three
    // fields, so it is worth computing once they are all in place.
    Put32(kVersionAt, 1, false);
    Put32(kHeaderSizeAt, static_cast<uint32_t>(kRingAt), false);
    Put32(kCapacityAt, kCapacity, true);
}

void JournalFile::Hold(uint64_t read, const std::string& pending)
{
    // Positions count on without wrapping and only their remainder picks the ring byte. With read
    // 20479 and two bytes pending, the first goes to offset 20735, the last of the file, and the
    // second to 256.
    for (size_t i = 0; i < pending.size(); ++i)
        m_bytes[kRingAt + (read + i) % kCapacity] = pending[i];
    SetRead(read);
    SetWrite(read + pending.size());
}

void JournalFile::SetAnchor(int slot, const Anchor& anchor)
{
    // Zeroed first, so the unused bytes 20 to 23, which the checksum covers, and 44 to 47 behind
    // it have a fixed value.
    unsigned char bytes[kAnchorBytes] = {};
    memcpy(bytes, &anchor.sequence, 8);
    memcpy(bytes + 8, &anchor.volume, 4);
    memcpy(bytes + 12, &anchor.indexHigh, 4);
    memcpy(bytes + 16, &anchor.indexLow, 4);
    memcpy(bytes + 24, &anchor.position, 8);
    memcpy(bytes + 32, &anchor.offset, 8);
    uint32_t checksum = Crc32(bytes, kAnchorSealed);
    memcpy(bytes + kAnchorSealed, &checksum, 4);
    m_bytes.replace(kAnchorsAt + slot * kAnchorBytes, kAnchorBytes, reinterpret_cast<char*>(bytes), kAnchorBytes);
}

void JournalFile::Put32(size_t at, uint32_t value, bool reseal)
{
    m_bytes.replace(at, 4, reinterpret_cast<const char*>(&value), 4);
    if (reseal) {
        uint32_t checksum = Crc32(m_bytes.data(), kSealed);
        m_bytes.replace(kChecksumAt, 4, reinterpret_cast<const char*>(&checksum), 4);
    }
}

void JournalFile::Put64(size_t at, uint64_t value)
{
    m_bytes.replace(at, 8, reinterpret_cast<const char*>(&value), 8);
}

uint32_t JournalFile::Get32(size_t at) const
{
    uint32_t value = 0;
    if (at + 4 <= m_bytes.size())
        memcpy(&value, m_bytes.data() + at, 4);
    return value;
}

uint64_t JournalFile::Get64(size_t at) const
{
    uint64_t value = 0;
    if (at + 8 <= m_bytes.size())
        memcpy(&value, m_bytes.data() + at, 8);
    return value;
}

bool JournalFile::NewestAnchor(Anchor* anchor) const
{
    bool found = false;
    for (int slot = 0; slot < 2; ++slot) {
        size_t at = kAnchorsAt + slot * kAnchorBytes;
        // The size is tested first, so the checksum is never computed past the end of a shortened
        // file. Sequence 0 marks a slot without an anchor.
        if (at + kAnchorBytes > m_bytes.size() || Get64(at) == 0 ||
            Get32(at + kAnchorSealed) != Crc32(m_bytes.data() + at, kAnchorSealed))
            continue;
        // The caller's sequence is compared only once a slot has been accepted, so it may come in
        // unset. Equal sequences keep slot 0.
        if (found && Get64(at) <= anchor->sequence)
            continue;
        anchor->sequence = Get64(at);
        anchor->volume = Get32(at + 8);
        anchor->indexHigh = Get32(at + 12);
        anchor->indexLow = Get32(at + 16);
        anchor->position = Get64(at + 24);
        anchor->offset = Get64(at + 32);
        found = true;
    }
    return found;
}

std::string JournalFile::LayoutProblem() const
{
    if (m_bytes.size() != kFileSize)
        return std::to_string(m_bytes.size()) + " bytes, not " + std::to_string(kFileSize);
    if (m_bytes.compare(0, sizeof(kMagic), kMagic, sizeof(kMagic)) != 0)
        return "not its magic";
    if (Get32(kVersionAt) != 1 || Get32(kHeaderSizeAt) != kRingAt || Get32(kCapacityAt) != kCapacity)
        return "version " + std::to_string(Get32(kVersionAt)) + ", header " + std::to_string(Get32(kHeaderSizeAt)) +
               ", capacity " + std::to_string(Get32(kCapacityAt));
    if (Get32(kChecksumAt) != Crc32(m_bytes.data(), kSealed))
        return "the header's checksum is not the CRC-32 of its first 20 bytes";
    // The order matters: with read above write the unsigned difference would wrap. Read 100 and
    // write 20580 is a full ring and passes; write 20581 is reported.
    if (Read() > Write() || Write() - Read() > kCapacity)
        return "positions read " + std::to_string(Read()) + ", write " + std::to_string(Write());
    return std::string();
}

bool FileIdentity(const std::string& pathUtf8, JournalFile::Anchor* anchor)
{
    HANDLE file = CreateFileW(Widen(pathUtf8).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    // Only the identity is filled in; sequence, position and offset stay as the caller had them.
    if (known) {
        anchor->volume = info.dwVolumeSerialNumber;
        anchor->indexHigh = info.nFileIndexHigh;
        anchor->indexLow = info.nFileIndexLow;
    }
    return known;
}
