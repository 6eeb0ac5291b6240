#pragma once

#include "common/CZelChannel.h"

#include <memory>

// A bounded byte channel between writers and one reader, the one owner of both its
// ends. Callers see only these operations, so what carries the bytes can change
// without touching them. Failures leave their reason in GetLastError.
//
// The bytes are carried by a CZelChannel inside the process, not by a kernel pipe: the
// behaviour is a pipe's (a writer waits while it is full, the reader never does, the
// bytes outlive the write end), without a system call per operation and without
// handles. Every reading operation is free of locks, so a drain after a thread was
// ended inside one of these calls cannot hang on what it left.
class CZelPipe {
public:
    CZelPipe() : m_readOpen(false), m_writeOpen(false) {}
    ~CZelPipe() {}

    CZelPipe(const CZelPipe&) = delete;
    CZelPipe& operator=(const CZelPipe&) = delete;

    // Makes the channel with room for size bytes (0: the system pipe's default, 4,096).
    bool Create(unsigned long size);
    bool IsOpen() const { return m_readOpen && m_writeOpen; }

    // Puts the bytes in, waiting while the channel is full until a reader makes room.
    bool Write(const void* data, unsigned long length, unsigned long* written);
    // The number of bytes waiting; removes nothing.
    bool PendingCount(unsigned long* count);
    // Copies up to size waiting bytes into buffer and leaves them waiting.
    bool Peek(void* buffer, unsigned long size, unsigned long* copied);
    // Takes up to size waiting bytes out into buffer.
    bool Read(void* buffer, unsigned long size, unsigned long* got);

    void CloseWrite();
    void CloseRead();

private:
    std::unique_ptr<CZelChannel> m_channel;
    bool m_readOpen;
    bool m_writeOpen;
};
