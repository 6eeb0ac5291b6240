#pragma once

#include "common/Win32.h"

// Holds a critical section for the lifetime of the object and releases it on every way
// out, a propagating exception included. While the process ends it only tries the
// section (see CZelProcessEnd): one that an ended thread held is never entered, and the
// caller, seeing Held false, fails its call instead of waiting.
class CScopedLock {
public:
    explicit CScopedLock(CRITICAL_SECTION* target);
    ~CScopedLock();

    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    bool Held() const { return m_locked; }

private:
    CRITICAL_SECTION* m_target;
    bool m_locked;
};
