#include "common/CHostCallWatch.h"

#include <stddef.h>

namespace {

// The head of the thread's handler chain is the first word of its information block,
// at fs:0 on x86.
void* ChainHead()
{
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(void* head)
{
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

} // namespace

CHostCallWatch::CHostCallWatch(Action onAbandoned, void* context)
    : m_onAbandoned(onAbandoned), m_context(context), m_registered(true), m_done(false)
{
    static_assert(offsetof(CHostCallWatch, m_registration) == 0, "the record's address is the watch's");
    m_registration.handler = reinterpret_cast<void*>(&CHostCallWatch::OnException);
    m_registration.next = static_cast<Registration*>(ChainHead());
    SetChainHead(&m_registration);
}

CHostCallWatch::~CHostCallWatch()
{
    // Reached without Complete only while one of this runtime's own exceptions unwinds.
    Unregister();
    Abandon();
}

void CHostCallWatch::Complete()
{
    Unregister();
    m_done = true;
}

void CHostCallWatch::Unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    SetChainHead(m_registration.next);
}

void CHostCallWatch::Abandon()
{
    if (m_done)
        return;
    m_done = true;
    m_onAbandoned(m_context);
}

EXCEPTION_DISPOSITION __cdecl CHostCallWatch::OnException(EXCEPTION_RECORD* record, void* establisherFrame,
                                                          CONTEXT*, void*)
{
    // The search for a handler passes by; only the unwind that follows it means that the
    // watched call will not return. The system takes the record off the chain itself.
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        CHostCallWatch* watch = static_cast<CHostCallWatch*>(establisherFrame);
        watch->m_registered = false;
        watch->Abandon();
    }
    return ExceptionContinueSearch;
}
