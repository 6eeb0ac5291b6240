#pragma once

#include "common/Win32.h"

// Watches calls into the host's code and tells when one did not return normally.
//
// A host's exception leaves the host's callback as an SEH exception: an MSVC host's C++
// throw travels that way too. It passes through the library's frames without running
// their destructors, so the library has no other way to learn that the call it made
// never came back. The watch puts a record of its own on the thread's chain of exception
// handlers (exactly what a __finally block does), and the system calls it when such an
// exception unwinds past it. A C++ exception of this library's own runtime unwinds past
// the watch's destructor instead. Either way the action runs once, on the thread that
// was in the call, and only then.
//
// Hold nothing across the watched calls that must be released: a lock would stay held.
// The action runs while the exception unwinds, so it must be short and must not throw.
class CHostCallWatch {
public:
    typedef void (*Action)(void* context);

    CHostCallWatch(Action onAbandoned, void* context);
    ~CHostCallWatch();

    CHostCallWatch(const CHostCallWatch&) = delete;
    CHostCallWatch& operator=(const CHostCallWatch&) = delete;

    // The watched calls have all returned: the action will not run.
    void Complete();

private:
    // The layout the system walks: the next record, then the handler. It must stay the
    // first member, so that the record's address is the watch's own.
    struct Registration {
        Registration* next;
        void* handler;
    };

    static EXCEPTION_DISPOSITION __cdecl OnException(EXCEPTION_RECORD* record, void* establisherFrame,
                                                     CONTEXT* context, void* dispatcherContext);
    void Abandon();
    void Unregister();

    Registration m_registration;
    Action m_onAbandoned;
    void* m_context;
    bool m_registered;
    bool m_done;
};
