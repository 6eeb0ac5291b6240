#include "streams/CZelRecordBatch.h"

#include "common/CZelProcessEnd.h"

#include <new>
#include <utility>

CZelRecordBatch::CZelRecordBatch() : m_limit(0), m_room(0), m_size(0), m_depth(0) {}

bool CZelRecordBatch::SetLimit(unsigned long limit, unsigned long room)
{
    m_limit = limit;
    return Grow(room < limit ? room : limit);
}

void CZelRecordBatch::Swap(CZelRecordBatch& other)
{
    m_bytes.swap(other.m_bytes);
    std::swap(m_room, other.m_room);
    std::swap(m_size, other.m_size);
}

bool CZelRecordBatch::AddGrowing(const void* data, unsigned long size)
{
    // Comparing with what is left, rather than adding first, keeps a huge size from wrapping round
    // and seeming to fit.
    if (size > m_limit - m_size || !Grow(m_size + size))
        return false;
    memcpy(m_bytes.get() + m_size, data, size);
    m_size += size;
    return true;
}

bool CZelRecordBatch::MakeRoom(unsigned long size)
{
    if (size <= m_room - m_size)
        return true;
    return size <= m_limit - m_size && Grow(m_size + size);
}

// Doubles until the bytes needed fit, up to the limit. Without the memory a piece is
// passed on by itself: the record costs more calls, nothing else. Nothing grows while the
// process ends (see CZelProcessEnd).
bool CZelRecordBatch::Grow(unsigned long needed)
{
    if (needed <= m_room)
        return true;
    if (CZelProcessEnd::IsEnding())
        return false;
    unsigned long grown = m_room == 0 ? needed : m_room * 2;
    while (grown < needed)
        grown *= 2;
    if (grown > m_limit)
        grown = m_limit;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[grown]);
    if (!bytes)
        return false;
    if (m_size != 0)
        memcpy(bytes.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bytes);
    m_room = grown;
    return true;
}
