#include "common/CZelPipe.h"

CZelPipe::~CZelPipe()
{
    CloseWrite();
    CloseRead();
}

bool CZelPipe::Create(unsigned long size)
{
    CloseWrite();
    CloseRead();
    HANDLE read = NULL;
    HANDLE write = NULL;
    if (!CreatePipe(&read, &write, NULL, size))
        return false;
    m_read.Reset(read);
    m_write.Reset(write);
    return true;
}

bool CZelPipe::Write(const void* data, unsigned long length, unsigned long* written)
{
    DWORD count = 0;
    BOOL ok = WriteFile(m_write.Get(), data, length, &count, NULL);
    *written = count;
    return ok != FALSE;
}

bool CZelPipe::PendingCount(unsigned long* count)
{
    DWORD available = 0;
    BOOL ok = PeekNamedPipe(m_read.Get(), NULL, 0, NULL, &available, NULL);
    *count = ok ? available : 0;
    return ok != FALSE;
}

bool CZelPipe::Peek(void* buffer, unsigned long size, unsigned long* copied)
{
    DWORD count = 0;
    BOOL ok = PeekNamedPipe(m_read.Get(), buffer, size, &count, NULL, NULL);
    *copied = ok ? count : 0;
    return ok != FALSE;
}

bool CZelPipe::Read(void* buffer, unsigned long size, unsigned long* got)
{
    DWORD count = 0;
    BOOL ok = ReadFile(m_read.Get(), buffer, size, &count, NULL);
    *got = count;
    return ok != FALSE;
}
