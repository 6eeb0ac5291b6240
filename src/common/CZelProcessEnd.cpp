#include "common/CZelProcessEnd.h"

#include "common/CSlimLock.h"

// ntdll's: true once LdrShutdownProcess has begun, after the other threads were ended.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace {

// Ready before any constructor runs and with nothing to undo at static destruction.
CSlimLock g_listLock;
CZelProcessEnd::Node* volatile g_head = NULL;

} // namespace

bool CZelProcessEnd::IsEnding()
{
    return RtlDllShutdownInProgress() != FALSE;
}

bool CZelProcessEnd::Enter(CRITICAL_SECTION* section)
{
    if (IsEnding())
        return TryEnterCriticalSection(section) != FALSE;
    EnterCriticalSection(section);
    return true;
}

bool CZelProcessEnd::Enter(SRWLOCK* lock)
{
    if (IsEnding())
        return TryAcquireSRWLockExclusive(lock) != FALSE;
    AcquireSRWLockExclusive(lock);
    return true;
}

void CZelProcessEnd::Join(Node* node)
{
    CSlimLock::Exclusive hold(g_listLock);
    // At exit no node joins: what would join has nothing pending yet.
    if (!hold.Held())
        return;
    node->m_previous = NULL;
    node->m_next = g_head;
    if (g_head)
        g_head->m_previous = node;
    MemoryBarrier();
    g_head = node;
}

void CZelProcessEnd::Leave(Node* node)
{
    CSlimLock::Exclusive hold(g_listLock);
    if (!hold.Held())
        return;
    Node* next = node->m_next;
    if (next)
        next->m_previous = node->m_previous;
    MemoryBarrier();
    if (node->m_previous)
        node->m_previous->m_next = next;
    else if (g_head == node)
        g_head = next;
    node->m_previous = NULL;
}

void CZelProcessEnd::EndAll()
{
    for (Node* node = g_head; node; node = node->m_next)
        node->EndAtExit();
}

bool CZelProcessEnd::EndInsteadOfRelease()
{
    if (!IsEnding())
        return false;
    EndAll();
    return true;
}
