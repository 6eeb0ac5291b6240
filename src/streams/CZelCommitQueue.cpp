#include "streams/CZelCommitQueue.h"

#include "common/HotPath.h"

CZelCommitQueue::CZelCommitQueue(unsigned long limit) : m_head(nullptr)
{
    m_gathered.SetLimit(limit, 0);
}

ZEL_HOT void CZelCommitQueue::Add(Ticket* ticket)
{
    Ticket* head = m_head.load(std::memory_order_relaxed);
    do
        ticket->m_next = head;
    while (!m_head.compare_exchange_weak(head, ticket, std::memory_order_release, std::memory_order_relaxed));
}

// The list was pushed newest first.
ZEL_HOT CZelCommitQueue::Ticket* CZelCommitQueue::TakeAll()
{
    Ticket* newest = m_head.exchange(nullptr, std::memory_order_acquire);
    Ticket* oldest = nullptr;
    while (newest) {
        Ticket* next = newest->m_next;
        newest->m_next = oldest;
        oldest = newest;
        newest = next;
    }
    return oldest;
}

ZEL_HOT CZelCommitQueue::Ticket* CZelCommitQueue::Gather(Ticket* first)
{
    Ticket* ticket = first;
    while (ticket && m_gathered.Add(ticket->m_data, ticket->m_size))
        ticket = ticket->m_next;
    return ticket == first ? first->m_next : ticket;
}

// A ticket's owner may return, and its ticket and bytes be gone, as soon as it is done.
ZEL_HOT void CZelCommitQueue::Complete(Ticket* first, Ticket* after, ZelStatus status)
{
    while (first != after) {
        Ticket* next = first->m_next;
        first->m_status = status;
        first->m_done.store(true, std::memory_order_release);
        first = next;
    }
}
