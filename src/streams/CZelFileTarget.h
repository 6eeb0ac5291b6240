#pragma once

#include "common/Win32.h"
#include "streams/ZelFileIdentity.h"

#include <atomic>
#include <string>

// The file a file stream writes: its name, the opening of it (folders made when missing),
// writes at a file offset the caller knows, and the sharing rule (others may read while
// it is open, nobody else may write). One owner of the file handle, which it closes.
//
// An opening never empties a file: a file found at the name may be another log's (two
// logs on one name, in one process or two), and a log that starts afresh has moved its
// old file into the backups before. The caller goes on at the end of whatever it finds,
// unless the file is the one it wrote last (see Identity).
//
// The name is turned into the system's own form once, when it is set, and every opening
// hands that to NtCreateFile, which stores the new handle straight into this object. So
// an opening allocates nothing, and a writer thread that Windows ends at process exit
// cannot leave behind a handle that nobody holds: the handle is here, or there is none.
// For the same reason Close takes the handle out of its field only through a second
// field, so that at exit a half-done close is found and finished rather than lost.
//
// Not locked: the caller keeps to one thread at a time (the operation lock of a
// synchronous stream, the drain lock of an asynchronous writer), except for OpenAtExit.
class CZelFileTarget {
public:
    CZelFileTarget();
    ~CZelFileTarget();

    CZelFileTarget(const CZelFileTarget&) = delete;
    CZelFileTarget& operator=(const CZelFileTarget&) = delete;

    // Takes the path (UTF-8) and makes the system's name for it, resolved against the
    // current folder now. False when it cannot be converted or no memory is left.
    bool SetPath(const char* pathUtf8);
    const std::string& Path() const { return m_path; }

    // Makes the folders of the path that are missing; false when they cannot be made.
    bool CreateFolders() const;

    // Opens the file for writing, made if it is not there, kept as it is otherwise. When a
    // folder of the path is missing, the folders are made and the opening tried once
    // more. On failure GetLastError() holds the system's error of the last attempt.
    bool Open();
    bool IsOpen() const { return IsHandle(m_handle.load()); }
    // Closes the file if it is open.
    void Close();

    bool Size(unsigned long long* size) const;
    // The file the open handle is on, as learned at its opening.
    const ZelFileIdentity& Identity() const { return m_identity; }
    // The identity of the file any open handle is on; false when it cannot be learned.
    static bool IdentityOf(HANDLE handle, ZelFileIdentity* identity);
    // The size and the time of making of the file at the path, open or not; false when
    // there is no such file.
    bool Describe(unsigned long long* size, FILETIME* made) const;
    // Writes all size bytes at offset; false when the system refused or wrote fewer.
    bool WriteAt(unsigned long long offset, const void* data, unsigned long size);
    void FlushBuffers() const;
    // Cuts the file off at offset: what a failed write put in after it goes again.
    void TruncateAt(unsigned long long offset);

    // At process exit, with the thread that used this object ended anywhere: makes the
    // handle usable if one is there (finishing a close that was under way, if the handle
    // it was closing is still this file), else opens the file once, without making
    // folders, and when a handle that thread got but never stored holds the opening off,
    // finds that handle. Takes no lock, allocates nothing, closes nothing.
    // The identity is asked for afresh, as that thread may have been ended before it
    // learned the file's.
    bool OpenAtExit();

private:
    // One NtCreateFile into m_handle; the system's error when it fails, else 0. Others may
    // read the file while it is open (sharing), nothing more.
    DWORD OpenOnce(ULONG sharing);
    LONG CreateHandle(HANDLE* handle, ACCESS_MASK access, ULONG sharing, ULONG disposition) const;
    DWORD OpenForIdentity(HANDLE* handle) const;
    bool AdoptClosing();
    bool OpenOnceAtExit();
    bool AdoptLeftHandle();
    void RememberIdentity();
    bool IsThisFile(HANDLE handle) const;
    // A handle value the system may have given: neither null nor INVALID_HANDLE_VALUE.
    static bool IsHandle(HANDLE handle) { return handle != NULL && handle != INVALID_HANDLE_VALUE; }

    // What a write reads first: its stream's record reads it after the lock and batch.
    std::atomic<HANDLE> m_handle;
    // Where the file pointer of the handle stands, or kUnknownPosition.
    static const unsigned long long kUnknownPosition = ~0ULL;
    unsigned long long m_position;
    // The handle that Close is closing; INVALID_HANDLE_VALUE otherwise.
    std::atomic<HANDLE> m_closing;
    std::string m_path;
    // The name in the system's form ("\??\C:\logs\app.log"), terminated.
    std::wstring m_systemName;
    ZelFileIdentity m_identity;
    bool m_volumeKnown;
};

// Inline: a synchronous record returns through it after its system call, where each
// level of calls costs a mispredicted return.
inline bool CZelFileTarget::WriteAt(unsigned long long offset, const void* data, unsigned long size)
{
    if (size == 0)
        return IsOpen();
    HANDLE handle = m_handle.load();
    // The file pointer is moved only where it is not already: a write that names its
    // offset costs ten times a plain one under Wine, and most writes follow the last.
    if (m_position != offset) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle, at, NULL, FILE_BEGIN))
            return false;
        m_position = offset;
    }
    DWORD written = 0;
    if (!WriteFile(handle, data, size, &written, NULL) || written != size) {
        m_position = kUnknownPosition;
        return false;
    }
    m_position += size;
    return true;
}
