/*
 * Links nodes newest first, so that what they hold can be written at exit. Join and Leave
 * serialize on g_lock, while DrainAllAtExit follows only g_head and m_next. The forward link that
 * adds or removes a node is therefore stored after the other links are ready.
 */
#include "streams/CZelExitDrainList.h"

namespace {

// Trivially constructed and destroyed: static destruction at exit has nothing to undo.
SRWLOCK g_lock = SRWLOCK_INIT;
CZelExitDrainNode* volatile g_head = NULL;

class CExclusive {
public:
    CExclusive() { AcquireSRWLockExclusive(&g_lock); }
    ~CExclusive() { ReleaseSRWLockExclusive(&g_lock); }
    CExclusive(const CExclusive&) = delete;
    CExclusive& operator=(const CExclusive&) = delete;
};

} // namespace

void CZelExitDrainList::Join(CZelExitDrainNode* node)
{
    CExclusive lock;
    node->m_previous = NULL;
    node->m_next = g_head;
    if (g_head)
        g_head->m_previous = node;
    MemoryBarrier();
    g_head = node;
}

void CZelExitDrainList::Leave(CZelExitDrainNode* node)
{
    CExclusive lock;
    CZelExitDrainNode* next = node->m_next;
    if (next)
        next->m_previous = node->m_previous;
    // With A, B, C and B leaving, C points back to A by now; until A's forward link is stored, a
    // walk still reaches C through B.
    MemoryBarrier();
    if (node->m_previous)
        node->m_previous->m_next = next;
    else if (g_head == node)
        g_head = next;
    node->m_previous = NULL;
}

void CZelExitDrainList::DrainAllAtExit()
{
    for (CZelExitDrainNode* node = g_head; node; node = node->m_next)
        node->DrainAtExit();
}
