#include "streams/CZelLargeRecord.h"

#include "common/CZelProcessEnd.h"

#include <string.h>

#include <new>

CZelLargeRecord::CZelLargeRecord() : m_room(0), m_size(0), m_position(0), m_number(0), m_held(false) {}

// The room grows to the largest record seen, and stays: a log that writes large records
// writes many. Nothing is allocated while the process ends (see CZelProcessEnd).
bool CZelLargeRecord::Reserve(unsigned long size)
{
    if (size > kMostBytes)
        return false;
    if (size <= m_room)
        return true;
    if (CZelProcessEnd::IsEnding())
        return false;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
    if (!bytes)
        return false;
    m_bytes = std::move(bytes);
    m_room = size;
    return true;
}

void CZelLargeRecord::Put(const void* data, unsigned long size, unsigned long long position)
{
    memcpy(m_bytes.get(), data, size);
    m_size = size;
    m_position = position;
    ++m_number;
    m_held.store(true, std::memory_order_release);
}
