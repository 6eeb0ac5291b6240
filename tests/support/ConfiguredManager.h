#pragma once

#include "manager/CZelLogManager.h"

#include <memory>

struct ManagerDeleter {
    void operator()(CZelLogManager* manager) const { CZelLogManager::Destroy(manager); }
};
typedef std::unique_ptr<CZelLogManager, ManagerDeleter> ManagerPtr;

// A manager of its own (not the singleton), configured through a host settings source
// with the log folder "C:\logs\" and exactly the given level bits of the six known ones;
// all bits ("LevelAll") when levels is 0xFFFFFFFF.
ManagerPtr ConfiguredManager(unsigned long levels);
