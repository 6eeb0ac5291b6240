#include "streams/CZelFileTarget.h"

#include "common/HotPath.h"

#include "common/CWidePath.h"
#include "common/Seams.h"
#include "common/Status.h"
#include "streams/FolderCreation.h"
#include "streams/PathParts.h"

#include <winternl.h>

#include <string.h>

namespace {

// What CreateFileW asks for with GENERIC_WRITE, plus reading the attributes, which the
// size and the identity need.
const ACCESS_MASK kAccess = FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The handle values looked through for one a writer left behind (handle values are
// multiples of 4): far above what a process of this kind holds.
const ULONG_PTR kHandleSearchLimit = 0x40000;

} // namespace

CZelFileTarget::CZelFileTarget()
    : m_handle(INVALID_HANDLE_VALUE),
      m_position(kUnknownPosition),
      m_closing(INVALID_HANDLE_VALUE),
      m_identity(ZelFileIdentity::Unknown()),
      m_volumeKnown(false)
{
}

CZelFileTarget::~CZelFileTarget()
{
    Close();
}

bool CZelFileTarget::SetPath(const char* pathUtf8)
{
    m_path = pathUtf8;
    CWidePath wide(pathUtf8);
    if (!wide.Get())
        return false;
    UNICODE_STRING name = {};
    if (!RtlDosPathNameToNtPathName_U(wide.Get(), &name, NULL, NULL))
        return false;
    m_systemName.assign(name.Buffer, name.Length / sizeof(wchar_t));
    RtlFreeUnicodeString(&name);
    return true;
}

bool CZelFileTarget::CreateFolders() const
{
    char folder[kPathBufferSize];
    size_t length = FolderPartLength(m_path.c_str(), m_path.size());
    if (length >= sizeof(folder))
        return false;
    memcpy(folder, m_path.c_str(), length);
    folder[length] = '\0';
    return CreateFolderPath(folder) == S_OK;
}

bool CZelFileTarget::Open()
{
    Close();
    DWORD error = OpenOnce(FILE_SHARE_READ);
    if (error == ERROR_PATH_NOT_FOUND) {
        CreateFolders();
        error = OpenOnce(FILE_SHARE_READ);
    }
    if (error != 0) {
        SetLastError(error);
        return false;
    }
    RememberIdentity();
    return true;
}

// NtCreateFile on the file's system name, the new handle written to *handle by the system.
LONG CZelFileTarget::CreateHandle(HANDLE* handle, ACCESS_MASK access, ULONG sharing, ULONG disposition) const
{
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t*>(m_systemName.c_str());
    name.Length = static_cast<USHORT>(m_systemName.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, NULL, NULL);
    IO_STATUS_BLOCK io = {};
    return NtCreateFile(handle, access, &attributes, &io, NULL, FILE_ATTRIBUTE_NORMAL, sharing, disposition,
                        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
}

DWORD CZelFileTarget::OpenOnce(ULONG sharing)
{
    if (m_systemName.empty())
        return ERROR_INVALID_NAME;
    // The system writes the handle into the field itself.
    NTSTATUS status = CreateHandle(reinterpret_cast<HANDLE*>(&m_handle), kAccess, sharing, FILE_OPEN_IF);
    if (status >= 0 && IsHandle(m_handle.load())) {
        m_position = 0;
        return 0;
    }
    m_handle.store(INVALID_HANDLE_VALUE);
    DWORD error = RtlNtStatusToDosError(status);
    return error != 0 ? error : ERROR_OPEN_FAILED;
}

void CZelFileTarget::Close()
{
    HANDLE handle = m_handle.load();
    if (!IsHandle(handle))
        return;
    m_closing.store(handle);
    m_handle.store(INVALID_HANDLE_VALUE);
    ZEL_SEAM(kClosingBeforeClose, this);
    CloseHandle(handle);
    ZEL_SEAM(kClosingAfterClose, this);
    m_closing.store(INVALID_HANDLE_VALUE);
}

bool CZelFileTarget::Size(unsigned long long* size) const
{
    LARGE_INTEGER value = {};
    if (!GetFileSizeEx(m_handle.load(), &value))
        return false;
    *size = static_cast<unsigned long long>(value.QuadPart);
    return true;
}

bool CZelFileTarget::Describe(unsigned long long* size, FILETIME* made) const
{
    CWidePath wide(m_path.c_str());
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!wide.Get() || !GetFileAttributesExW(wide.Get(), GetFileExInfoStandard, &data))
        return false;
    *size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    *made = data.ftCreationTime;
    return true;
}


void CZelFileTarget::FlushBuffers() const
{
    FlushFileBuffers(m_handle.load());
}

void CZelFileTarget::TruncateAt(unsigned long long offset)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    m_position = kUnknownPosition;
    if (SetFilePointerEx(m_handle.load(), at, NULL, FILE_BEGIN) && SetEndOfFile(m_handle.load()))
        m_position = offset;
}

// The file's index at every opening (the file at the path may have been replaced), the
// volume's serial at the first only: the path, and with it the volume, stays. Asking for
// the volume costs some 500 us under Wine, the index some 10 us.
void CZelFileTarget::RememberIdentity()
{
    if (!m_volumeKnown) {
        m_volumeKnown = IdentityOf(m_handle.load(), &m_identity);
        if (!m_volumeKnown)
            m_identity = ZelFileIdentity::Unknown();
        return;
    }
    IO_STATUS_BLOCK io = {};
    FILE_INTERNAL_INFORMATION internal = {};
    if (NtQueryInformationFile(m_handle.load(), &io, &internal, sizeof(internal), FileInternalInformation) >= 0) {
        m_identity.indexHigh = static_cast<DWORD>(internal.IndexNumber.QuadPart >> 32);
        m_identity.indexLow = static_cast<DWORD>(internal.IndexNumber.QuadPart);
    } else {
        // Never taken for the file written last; the volume stays.
        m_identity.indexHigh = m_identity.indexLow = ZelFileIdentity::Unknown().indexLow;
    }
}

bool CZelFileTarget::IdentityOf(HANDLE handle, ZelFileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return true;
}

bool CZelFileTarget::IsThisFile(HANDLE handle) const
{
    ZelFileIdentity identity;
    return IdentityOf(handle, &identity) && identity.IsSameFileAs(m_identity);
}

bool CZelFileTarget::OpenAtExit()
{
    // Where the ended thread left the file pointer is not known.
    m_position = kUnknownPosition;
    if (!IsOpen() && !AdoptClosing() && !OpenOnceAtExit())
        return false;
    ZelFileIdentity identity;
    if (IdentityOf(m_handle.load(), &identity))
        m_identity = identity;
    return true;
}

// A close cut short: the handle may be closed already, and its value given to some other
// file since, or still open on ours, holding off any new opening.
bool CZelFileTarget::AdoptClosing()
{
    HANDLE closing = m_closing.load();
    if (!IsHandle(closing) || !IsThisFile(closing))
        return false;
    m_handle.store(closing);
    return true;
}

bool CZelFileTarget::OpenOnceAtExit()
{
    DWORD error = OpenOnce(FILE_SHARE_READ);
    if (error != ERROR_SHARING_VIOLATION)
        return error == 0;
    // An ended writer's rename of the file (a rotation) leaves a handle that may delete
    // it; the process ends, so sharing it does no harm.
    if (OpenOnce(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) == 0)
        return true;
    return AdoptLeftHandle();
}

// Where the system's opening is not one step (under Wine it stores the new handle after
// its call to the server returns), a writer ended in between leaves a handle that nobody
// holds: open for writing, read sharing only, so every new opening is refused. It is
// this process's own, so it is looked for among the process's handles: one that is this
// file and may be written. The file is named by an opening that asks for nothing the
// left handle's sharing refuses; neither handle is closed.
bool CZelFileTarget::AdoptLeftHandle()
{
    HANDLE probe = INVALID_HANDLE_VALUE;
    if (OpenForIdentity(&probe) != 0)
        return false;
    if (!IdentityOf(probe, &m_identity))
        return false;
    for (ULONG_PTR value = 4; value < kHandleSearchLimit; value += 4) {
        HANDLE candidate = reinterpret_cast<HANDLE>(value);
        PUBLIC_OBJECT_BASIC_INFORMATION basic;
        if (candidate == probe ||
            NtQueryObject(candidate, ObjectBasicInformation, &basic, sizeof(basic), NULL) < 0 ||
            (basic.GrantedAccess & FILE_WRITE_DATA) == 0 || !IsThisFile(candidate))
            continue;
        m_handle.store(candidate);
        m_position = kUnknownPosition;
        return true;
    }
    return false;
}

DWORD CZelFileTarget::OpenForIdentity(HANDLE* handle) const
{
    NTSTATUS status = CreateHandle(handle, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN);
    return status >= 0 ? 0 : RtlNtStatusToDosError(status);
}
