#include "streams/CZelJournal.h"

#include "common/CWidePath.h"
#include "streams/ZelJournalLayout.h"

#include <string.h>

#include <memory>
#include <new>

using namespace ZelJournalLayout;

namespace {

template <typename T>
void Put(unsigned char* at, T value)
{
    memcpy(at, &value, sizeof(value));
}

} // namespace

CZelJournal::CZelJournal() : m_view(nullptr), m_sequence(0) {}

CZelJournal::~CZelJournal()
{
    Close();
}

bool CZelJournal::Create(const char* logPathUtf8)
{
    std::string name = std::string(logPathUtf8) + kSuffix;
    CWidePath wide(name.c_str());
    if (!wide.Get() || wcslen(wide.Get()) >= MAX_PATH)
        return false;
    m_path = wide.Get();
    // A journal already there is another log's, or one whose replay is still due: kept.
    m_file.Reset(CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, NULL));
    if (!m_file.IsValid())
        return false;
    // Written out rather than extended: the file system then has its blocks before the
    // first record, and a store into the view need not wait for it to find some.
    std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[kFileSize]());
    DWORD written = 0;
    bool made = zeros && WriteFile(m_file.Get(), zeros.get(), kFileSize, &written, NULL) && written == kFileSize;
    if (made)
        m_mapping.Reset(CreateFileMappingW(m_file.Get(), NULL, PAGE_READWRITE, 0, 0, NULL));
    if (m_mapping.IsValid())
        m_view = static_cast<unsigned char*>(MapViewOfFile(m_mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    if (!m_view) {
        Close();
        DeleteFileW(m_path.c_str());
        return false;
    }
    memcpy(m_view + kMagicAt, kMagic, sizeof(kMagic));
    Put<uint32_t>(m_view + kVersionAt, kVersion);
    Put<uint32_t>(m_view + kHeaderSizeAt, kHeaderSize);
    Put<uint32_t>(m_view + kCapacityAt, kCapacity);
    Put<uint32_t>(m_view + kChecksumAt, Checksum(m_view, kFixedBytes));
    new (m_view + kReadAt) std::atomic<unsigned long long>(0);
    new (m_view + kCopyEndAt) std::atomic<unsigned long long>(0);
    new (m_view + kWriteAt) std::atomic<unsigned long long>(0);
    return true;
}

unsigned char* CZelJournal::Ring() const
{
    return m_view + kRingAt;
}

std::atomic<unsigned long long>* CZelJournal::WritePosition() const
{
    return PositionAt(kWriteAt);
}

std::atomic<unsigned long long>* CZelJournal::ReadPosition() const
{
    return PositionAt(kReadAt);
}

std::atomic<unsigned long long>* CZelJournal::PositionAt(size_t at) const
{
    return reinterpret_cast<std::atomic<unsigned long long>*>(m_view + at);
}

// Into the slot that is not the newest, whole, with its sequence, so that one cut off
// half-way leaves the other to hold.
void CZelJournal::Anchored(unsigned long long position, unsigned long long offset, const ZelFileIdentity& file)
{
    Anchor anchor = MakeAnchor(++m_sequence, file, position, offset);
    memcpy(m_view + AnchorSlotAt(anchor.sequence), &anchor, sizeof(anchor));
}

void CZelJournal::Copying(unsigned long long end)
{
    PositionAt(kCopyEndAt)->store(end, std::memory_order_release);
}

void CZelJournal::Remove()
{
    if (!m_view)
        return;
    Close();
    DeleteFileW(m_path.c_str());
}

void CZelJournal::Close()
{
    if (m_view)
        UnmapViewOfFile(m_view);
    m_view = nullptr;
    m_mapping.Reset();
    m_file.Reset();
}
