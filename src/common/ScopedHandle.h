#pragma once

#include "common/Win32.h"

// One owner per Win32 handle. A file handle is invalid at INVALID_HANDLE_VALUE, an
// event, thread or pipe handle at NULL; a type per kind keeps the two from mixing.
template <typename Traits>
class ScopedHandle {
public:
    ScopedHandle() : m_handle(Traits::Invalid()) {}
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle() { Reset(); }

    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != Traits::Invalid(); }

    // Closes the handle held, if any, and takes the new one.
    void Reset(HANDLE handle = Traits::Invalid())
    {
        if (IsValid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

    // Gives the handle up without closing it: for a value that is no longer ours to close.
    HANDLE Detach()
    {
        HANDLE handle = m_handle;
        m_handle = Traits::Invalid();
        return handle;
    }

    // Address for out-parameters; whatever is held is closed first.
    HANDLE* Receive()
    {
        Reset();
        return &m_handle;
    }

private:
    HANDLE m_handle;
};

struct FileHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
};

struct KernelHandleTraits {
    static HANDLE Invalid() { return NULL; }
};

typedef ScopedHandle<FileHandleTraits> CFileHandle;
typedef ScopedHandle<KernelHandleTraits> CKernelHandle;
