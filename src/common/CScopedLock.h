#pragma once

#include "common/Win32.h"

// Holds a critical section for the lifetime of the object and releases it on every way
// out, a propagating exception included. Built with a null target it owns a private
// section instead and enters nothing until Lock() (the singleton lock works this way).
class CScopedLock {
public:
    explicit CScopedLock(CRITICAL_SECTION* target);
    ~CScopedLock();

    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    void Lock();
    void Unlock();
    // Leaves the section if held and deletes the private one; safe to call twice.
    void ReleaseLock();

    bool IsLocked() const { return m_locked; }

private:
    CRITICAL_SECTION* Section() { return m_owning ? &m_private : m_target; }

    CRITICAL_SECTION m_private;
    CRITICAL_SECTION* m_target;
    bool m_locked;
    bool m_owning;
};
