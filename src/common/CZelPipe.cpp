/*
 * Guards a byte channel with one open flag per end: an operation on a closed end returns false
 * with ERROR_INVALID_HANDLE and a count of zero. Only a successful Create sets the flags. Closing
 * an end clears its flag but keeps the channel object, so the other end can go on using it.
 */
#include "common/CZelPipe.h"

#include <new>

namespace {

const unsigned long kDefaultSize = 4096;

} // namespace

bool CZelPipe::Create(unsigned long size)
{
    CloseWrite();
    CloseRead();
    // Replacing the channel drops any bytes still unread in the old one.
    m_channel.reset(new (std::nothrow) CZelChannel(size ? size : kDefaultSize));
    // Both flags are false by now, so after a failed allocation no later call reaches the null
    // channel.
    if (!m_channel) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    m_readOpen = m_writeOpen = true;
    return true;
}

bool CZelPipe::Write(const void* data, unsigned long length, unsigned long* written)
{
    *written = 0;
    if (!m_writeOpen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return m_channel->Write(data, length, written);
}

bool CZelPipe::PendingCount(unsigned long* count)
{
    *count = 0;
    if (!m_readOpen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *count = m_channel->Pending();
    return true;
}

bool CZelPipe::Peek(void* buffer, unsigned long size, unsigned long* copied)
{
    *copied = 0;
    if (!m_readOpen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *copied = m_channel->Peek(buffer, size);
    return true;
}

bool CZelPipe::Read(void* buffer, unsigned long size, unsigned long* got)
{
    *got = 0;
    if (!m_readOpen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *got = m_channel->Read(buffer, size);
    return true;
}

void CZelPipe::CloseWrite()
{
    // A repeated close, or one before Create, when m_channel is null, does nothing.
    if (m_writeOpen)
        m_channel->CloseWrite();
    m_writeOpen = false;
}

void CZelPipe::CloseRead()
{
    if (m_readOpen)
        m_channel->CloseRead();
    m_readOpen = false;
}
