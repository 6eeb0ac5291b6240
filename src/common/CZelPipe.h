#pragma once

#include "common/ScopedHandle.h"

// A bounded byte channel between writers and one reader, the one owner of both its
// ends. Callers see only these operations, so what carries the bytes can change
// without touching them. Failures leave their reason in GetLastError.
class CZelPipe {
public:
    CZelPipe() {}
    ~CZelPipe();

    CZelPipe(const CZelPipe&) = delete;
    CZelPipe& operator=(const CZelPipe&) = delete;

    // Makes the channel with room for size bytes; neither end is inheritable.
    bool Create(unsigned long size);
    bool IsOpen() const { return m_read.IsValid() && m_write.IsValid(); }

    // Puts the bytes in, waiting while the channel is full until a reader makes room.
    bool Write(const void* data, unsigned long length, unsigned long* written);
    // The number of bytes waiting; removes nothing.
    bool PendingCount(unsigned long* count);
    // Copies up to size waiting bytes into buffer and leaves them waiting.
    bool Peek(void* buffer, unsigned long size, unsigned long* copied);
    // Takes up to size waiting bytes out into buffer.
    bool Read(void* buffer, unsigned long size, unsigned long* got);

    void CloseWrite() { m_write.Reset(); }
    void CloseRead() { m_read.Reset(); }

private:
    CKernelHandle m_read;
    CKernelHandle m_write;
};
