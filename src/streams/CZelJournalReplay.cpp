#include "streams/CZelJournalReplay.h"

#include "common/CWidePath.h"
#include "common/ScopedHandle.h"
#include "common/Seams.h"
#include "common/Status.h"
#include "common/Win32.h"
#include "streams/BackupRotation.h"
#include "streams/CZelFileTarget.h"
#include "streams/PathParts.h"
#include "streams/ZelJournalLayout.h"

#include <string.h>

#include <memory>
#include <new>
#include <string>

using namespace ZelJournalLayout;

namespace {

template <typename T>
T Get(const unsigned char* at)
{
    T value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// The newest slot that holds together, or null; a journal whose slots both were written
// and neither holds together is not to be trusted.
bool NewestAnchor(const unsigned char* journal, Anchor* newest, bool* found)
{
    *found = false;
    int written = 0;
    for (int slot = 0; slot < 2; ++slot) {
        Anchor anchor;
        memcpy(&anchor, journal + kAnchorsAt + slot * kAnchorBytes, sizeof(anchor));
        if (anchor.sequence == 0)
            continue;
        ++written;
        if (!IsWhole(anchor))
            continue;
        if (!*found || anchor.sequence > newest->sequence)
            *newest = anchor;
        *found = true;
    }
    return *found || written < 2;
}

// The journal as read, and whether it holds together.
struct Journal {
    std::unique_ptr<unsigned char[]> bytes;
    unsigned long long read;
    unsigned long long write;
    // The end of a copy that may be in the file already (never past write).
    unsigned long long copyEnd;
    bool anchored;
    Anchor anchor;
};

// The journal's kFileSize bytes, read whole.
bool HoldsTogether(Journal* journal)
{
    const unsigned char* bytes = journal->bytes.get();
    if (memcmp(bytes + kMagicAt, kMagic, sizeof(kMagic)) != 0 ||
        Get<uint32_t>(bytes + kVersionAt) != kVersion || Get<uint32_t>(bytes + kHeaderSizeAt) != kHeaderSize ||
        Get<uint32_t>(bytes + kCapacityAt) != kCapacity ||
        Get<uint32_t>(bytes + kChecksumAt) != Checksum(bytes, kFixedBytes))
        return false;
    if (!NewestAnchor(bytes, &journal->anchor, &journal->anchored))
        return false;
    journal->read = Get<uint64_t>(bytes + kReadAt);
    journal->write = Get<uint64_t>(bytes + kWriteAt);
    if (journal->read > journal->write || journal->write - journal->read > kCapacity)
        return false;
    // A copy may have taken a record whose write position the producer had yet to publish
    // here: that record is not the journal's.
    journal->copyEnd = Get<uint64_t>(bytes + kCopyEndAt);
    if (journal->copyEnd > journal->write)
        journal->copyEnd = journal->write;
    return !journal->anchored || journal->anchor.position <= journal->read;
}

// One replay: the journal's file, the log's path and what was found of both.
class Replay {
public:
    explicit Replay(const char* logPathUtf8) : m_log(logPathUtf8), m_journalPath(std::string(logPathUtf8) + kSuffix) {}

    void Run()
    {
        CWidePath wide(m_journalPath.c_str());
        if (!wide.Get())
            return;
        // Shared for reading only while it lives: a journal in use refuses this opening, as
        // does a log without one.
        m_journal.Reset(CreateFileW(wide.Get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
        if (!m_journal.IsValid())
            return;
        Outcome outcome = ReplayOpen();
        m_journal.Reset();
        if (outcome == kReplayed)
            DeleteFileW(wide.Get());
        else if (outcome == kUntrusted)
            SetAside(wide.Get());
    }

private:
    enum Outcome { kReplayed, kUntrusted, kNotNow };

    Outcome ReplayOpen()
    {
        if (!ReadJournal())
            return kUntrusted;
        if (m_state.write == m_state.read)
            return kReplayed;
        CFileHandle target;
        unsigned long long offset = 0;
        Outcome found = OpenTarget(&target, &offset);
        if (found != kReplayed)
            return found;
        return WriteBytes(target.Get(), offset) ? kReplayed : kNotNow;
    }

    bool ReadJournal()
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(m_journal.Get(), &size) || size.QuadPart != kFileSize)
            return false;
        m_state.bytes.reset(new (std::nothrow) unsigned char[kFileSize]);
        DWORD got = 0;
        return m_state.bytes && ReadFile(m_journal.Get(), m_state.bytes.get(), kFileSize, &got, NULL) &&
               got == kFileSize && HoldsTogether(&m_state);
    }

    // The file the anchor names among the log and its backups, and where the journal's
    // first byte goes in it; without an anchor (the log's writer never opened its file),
    // the log at its end. The anchor is made good in the journal before any byte is
    // written, so that a replay cut short goes on at the same places.
    Outcome OpenTarget(CFileHandle* target, unsigned long long* offset)
    {
        bool anchored = m_state.anchored && FileOf(m_state.anchor).IsKnown();
        std::string path = anchored ? FindAnchoredFile() : m_log;
        if (path.empty())
            return kUntrusted;
        CWidePath wide(path.c_str());
        if (!wide.Get())
            return kNotNow;
        target->Reset(CreateFileW(wide.Get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                  anchored ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        LARGE_INTEGER size;
        ZelFileIdentity identity;
        if (!target->IsValid() || !GetFileSizeEx(target->Get(), &size) || !CZelFileTarget::IdentityOf(target->Get(), &identity))
            return kNotNow;
        unsigned long long end = static_cast<unsigned long long>(size.QuadPart);
        if (anchored) {
            *offset = m_state.anchor.offset + (m_state.read - m_state.anchor.position);
            if (end == *offset)
                return kReplayed;
            // Longer: what follows the place is the journal's own bytes, written by a drain
            // or a replay that was cut short, or another log's records (two logs on one
            // name), perhaps after the copy a drain was writing. The journal's own are not
            // written again; another's are kept, and the rest goes on after them.
            if (end > *offset) {
                if (*offset + OwnBytesAt(target->Get(), *offset, end - *offset) == end)
                    return kReplayed;
                unsigned long long copied = m_state.copyEnd > m_state.read ? m_state.copyEnd - m_state.read : 0;
                if (copied > 0 && OwnBytesAt(target->Get(), *offset, copied) == copied &&
                    !AdvanceRead(m_state.copyEnd))
                    return kNotNow;
            }
            // Shorter (emptied since) or written on by another: on at its end, as the
            // writer would have gone on.
        }
        *offset = end;
        return Reanchor(identity, end) ? kReplayed : kNotNow;
    }

    // How many of the journal's pending bytes the file holds from offset on, at most
    // available of them.
    unsigned long long OwnBytesAt(HANDLE target, unsigned long long offset, unsigned long long available)
    {
        unsigned long long pending = m_state.write - m_state.read;
        unsigned long count = static_cast<unsigned long>(available < pending ? available : pending);
        std::unique_ptr<unsigned char[]> found(new (std::nothrow) unsigned char[count ? count : 1]);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        if (!found || !SetFilePointerEx(target, at, NULL, FILE_BEGIN) || !ReadFile(target, found.get(), count, &got, NULL))
            return 0;
        unsigned long same = 0;
        while (same < got && found[same] == m_state.bytes[kRingAt + (m_state.read + same) % kCapacity])
            ++same;
        return same;
    }

    // The bytes before position are in the file already: out of the journal, before the
    // anchor moves past them.
    bool AdvanceRead(unsigned long long position)
    {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(kReadAt);
        uint64_t value = position;
        DWORD written = 0;
        if (!SetFilePointerEx(m_journal.Get(), at, NULL, FILE_BEGIN) ||
            !WriteFile(m_journal.Get(), &value, sizeof(value), &written, NULL) || written != sizeof(value))
            return false;
        m_state.read = position;
        return true;
    }

    // The log, then its backups from the newest.
    std::string FindAnchoredFile() const
    {
        if (IsAnchoredFile(m_log.c_str()))
            return m_log;
        size_t stem = StemLength(m_log.c_str(), m_log.size());
        // Backups whose names do not fit are never made.
        if (stem + kBackupSuffixLength >= kPathBufferSize)
            return std::string();
        char backup[kPathBufferSize];
        for (int generation = 0; generation < kBackupGenerations; ++generation) {
            BackupName(backup, m_log.c_str(), stem, generation);
            if (IsAnchoredFile(backup))
                return backup;
        }
        return std::string();
    }

    bool IsAnchoredFile(const char* path) const
    {
        CWidePath wide(path);
        if (!wide.Get())
            return false;
        CFileHandle file(CreateFileW(wide.Get(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, NULL));
        ZelFileIdentity identity;
        return file.IsValid() && CZelFileTarget::IdentityOf(file.Get(), &identity) &&
               FileOf(m_state.anchor).IsSameFileAs(identity);
    }

    bool Reanchor(const ZelFileIdentity& file, unsigned long long offset)
    {
        Anchor anchor = MakeAnchor((m_state.anchored ? m_state.anchor.sequence : 0) + 1, file, m_state.read, offset);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(AnchorSlotAt(anchor.sequence));
        DWORD written = 0;
        return SetFilePointerEx(m_journal.Get(), at, NULL, FILE_BEGIN) &&
               WriteFile(m_journal.Get(), &anchor, sizeof(anchor), &written, NULL) && written == sizeof(anchor);
    }

    // The ring's bytes from the read position to the write position, in at most two
    // pieces where the ring wraps.
    bool WriteBytes(HANDLE target, unsigned long long offset)
    {
        unsigned long long position = m_state.read;
        bool first = true;
        while (position < m_state.write) {
            unsigned long index = static_cast<unsigned long>(position % kCapacity);
            unsigned long long left = m_state.write - position;
            unsigned long piece = static_cast<unsigned long>(left < kCapacity - index ? left : kCapacity - index);
            LARGE_INTEGER at;
            at.QuadPart = static_cast<LONGLONG>(offset + (position - m_state.read));
            DWORD written = 0;
            if (!SetFilePointerEx(target, at, NULL, FILE_BEGIN) ||
                !WriteFile(target, m_state.bytes.get() + kRingAt + index, piece, &written, NULL) || written != piece)
                return false;
            if (first)
                ZEL_SEAM(kReplayPartWritten, this);
            first = false;
            position += piece;
        }
        return FlushFileBuffers(target) != FALSE;
    }

    void SetAside(const wchar_t* journal)
    {
        CWidePath aside((m_journalPath + kSetAsideSuffix).c_str());
        if (aside.Get())
            MoveFileExW(journal, aside.Get(), MOVEFILE_REPLACE_EXISTING);
    }

    std::string m_log;
    std::string m_journalPath;
    CFileHandle m_journal;
    Journal m_state;
};

} // namespace

void CZelJournalReplay::ReplayBeside(const char* logPathUtf8)
{
    if (logPathUtf8)
        Replay(logPathUtf8).Run();
}
