#include "streams/CZelRecordBatch.h"

#include <string.h>

#include <new>

namespace {

} // namespace

CZelRecordBatch::CZelRecordBatch() : m_limit(0), m_size(0), m_depth(0) {}

bool CZelRecordBatch::SetLimit(unsigned long limit, unsigned long room)
{
    m_limit = limit;
    try {
        m_bytes.resize(room < limit ? room : limit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CZelRecordBatch::Add(const void* data, unsigned long size)
{
    if (size == 0)
        return true;
    if (size > m_limit - m_size)
        return false;
    unsigned long needed = m_size + size;
    if (needed > m_bytes.size()) {
        unsigned long grown = m_bytes.empty() ? needed : static_cast<unsigned long>(m_bytes.size()) * 2;
        while (grown < needed)
            grown *= 2;
        if (grown > m_limit)
            grown = m_limit;
        // Without the memory the piece is passed on by itself: the record costs more
        // calls, nothing else.
        try {
            m_bytes.resize(grown);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    memcpy(m_bytes.data() + m_size, data, size);
    m_size = needed;
    return true;
}
