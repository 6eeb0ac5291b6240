#include "streams/CZelLargeRecord.h"

// The room grows to the largest record seen, and stays: a log that writes large records
// writes many. It starts empty: most logs never have one.
CZelLargeRecord::CZelLargeRecord() : m_position(0), m_marksBefore(0), m_number(0), m_held(false)
{
    m_record.SetLimit(kMostBytes, 0);
}

bool CZelLargeRecord::Put(const void* data, unsigned long size, unsigned long long position, unsigned marksBefore)
{
    m_record.Clear();
    if (!m_record.Add(data, size))
        return false;
    Publish(position, marksBefore);
    return true;
}

void CZelLargeRecord::Take(CZelRecordBatch& batch, unsigned long long position, unsigned marksBefore)
{
    m_record.Swap(batch);
    batch.Clear();
    Publish(position, marksBefore);
}

void CZelLargeRecord::Publish(unsigned long long position, unsigned marksBefore)
{
    m_position = position;
    m_marksBefore = marksBefore;
    ++m_number;
    m_held.store(true, std::memory_order_release);
}
