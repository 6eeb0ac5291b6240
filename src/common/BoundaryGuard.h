#pragma once

#include "zellog.h"

#include <new>
#include <type_traits>
#include <utility>

// The one place where an exception thrown inside the library becomes a result. zellog.dll
// links its C++ runtime statically, so its unwinder knows only its own frames: an
// exception that left a slot would end the host, whatever the host catches. Every slot of
// the host-facing layer runs its body through this guard, the way COM keeps exceptions
// from crossing an interface.
//
// A host's SEH exception is not caught here: it belongs to the host, and it passes.
//
// Inline always: a guard costs nothing at run time, and a call level of its own would
// cost a record a mispredicted return after its system call (see CZelLogBoundary).
template <typename Result, typename Body>
__attribute__((always_inline)) inline Result CallGuarded(Result onOutOfMemory, Result onOtherFailure, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return onOutOfMemory;
    } catch (...) {
        return onOtherFailure;
    }
}

// A status slot: out of memory is E_OUTOFMEMORY, any other failure E_FAIL.
template <typename Body>
__attribute__((always_inline)) inline ZelStatus CallGuardedStatus(Body&& body) noexcept
{
    return CallGuarded<ZelStatus>(ZELLOG_E_OUTOFMEMORY, ZELLOG_E_FAIL, std::forward<Body>(body));
}

// A slot without a result: a failure ends it and is otherwise not seen.
template <typename Body>
void CallGuardedVoid(Body&& body) noexcept
{
    CallGuarded<bool>(false, false, [&body] {
        body();
        return true;
    });
}
