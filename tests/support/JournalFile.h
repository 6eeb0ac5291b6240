#pragma once

#include <stdint.h>

#include <string>

// A crash journal's bytes laid out as streams/ZelJournalLayout.h says, made or read by the
// tests with a checksum of their own (support/Crc32.h): a journal the library wrote is
// checked against the layout, and one a test makes tells whether the library reads it.
class JournalFile {
public:
    // Where a channel position is in a file: the file's identity (volume serial, index).
    struct Anchor {
        uint64_t sequence;
        uint32_t volume;
        uint32_t indexHigh;
        uint32_t indexLow;
        uint64_t position;
        uint64_t offset;
    };

    // A journal as the library makes it: the header sealed, no anchor, both positions 0.
    JournalFile();
    // The bytes of a file as they are (any size).
    explicit JournalFile(const std::string& bytes) : m_bytes(bytes) {}

    // The ring holds pending from channel position read on (wrapping at the capacity),
    // and the positions say so.
    void Hold(uint64_t read, const std::string& pending);
    // An anchor slot (0 or 1) written whole with its checksum.
    void SetAnchor(int slot, const Anchor& anchor);
    // The slot as one never written: all zero.
    void ClearAnchor(int slot) { m_bytes.replace(kAnchorsAt + slot * kAnchorBytes, kAnchorBytes, kAnchorBytes, '\0'); }
    void SetRead(uint64_t position) { Put64(kReadAt, position); }
    void SetWrite(uint64_t position) { Put64(kWriteAt, position); }
    // A 32-bit field of the header changed; reseal: its checksum made to match again.
    void Put32(size_t at, uint32_t value, bool reseal);
    void Truncate(size_t size) { m_bytes.resize(size); }

    const std::string& Bytes() const { return m_bytes; }

    // The layout checked: the size, the magic, version 1, the sizes and the header's
    // checksum. Empty when it holds, else what does not.
    std::string LayoutProblem() const;
    // The anchor slot whose checksum holds with the higher sequence; false when neither.
    bool NewestAnchor(Anchor* anchor) const;
    uint64_t Read() const { return Get64(kReadAt); }
    uint64_t Write() const { return Get64(kWriteAt); }

    static const size_t kFileSize = 20736;
    static const uint32_t kCapacity = 20480;
    static const size_t kVersionAt = 8;
    static const size_t kHeaderSizeAt = 12;
    static const size_t kCapacityAt = 16;
    static const size_t kChecksumAt = 20;
    static const size_t kAnchorsAt = 32;
    static const size_t kAnchorBytes = 48;
    static const size_t kReadAt = 128;
    static const size_t kWriteAt = 192;
    static const size_t kRingAt = 256;

private:
    uint32_t Get32(size_t at) const;
    uint64_t Get64(size_t at) const;
    void Put64(size_t at, uint64_t value);

    std::string m_bytes;
};

// The identity of a file as the library anchors it; false when the file cannot be opened.
bool FileIdentity(const std::string& pathUtf8, JournalFile::Anchor* anchor);
