#pragma once

#include "zellog.h"
#include "streams/CZelLogStreamBase.h"

#include <atomic>
#include <string>

// What a log needs from the manager that made it: the level test before every record,
// streams for its dump files, and the log folder those files go in. The manager
// implements it; a log sees nothing else of the manager.
//
// The level test is not virtual: it is asked before every record, filtered ones
// included, so it is one inline read of one word that the owner writes whole.
class IZelLogOwner {
public:
    bool IsLevelEnabled(unsigned long levelBits) const
    {
        return (m_levelMask.load(std::memory_order_relaxed) & levelBits) != 0;
    }
    unsigned long LevelMask() const { return m_levelMask.load(std::memory_order_relaxed); }

    // A new stream of the kind, not yet opened, owned by the caller; null when that
    // output is off. May throw std::bad_alloc.
    virtual CZelLogStreamBase* CreateStream(unsigned long outputKind) = 0;
    // The configured folder with its final backslash; empty before any configuration.
    // Takes no lock that a log may hold. May throw std::bad_alloc.
    virtual std::string GetLogFolder() = 0;

protected:
    IZelLogOwner() : m_levelMask(0) {}
    ~IZelLogOwner() {}

    std::atomic<unsigned long> m_levelMask;
};
