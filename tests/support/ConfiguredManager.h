#pragma once

#include "manager/CZelLogManager.h"

#include <memory>

typedef std::unique_ptr<CZelLogManager> ManagerPtr;

// A manager of its own (not the singleton), configured through a host settings source
// with the log folder "C:\logs\" and exactly the given level bits of the six known ones;
// all bits ("LevelAll") when levels is 0xFFFFFFFF.
ManagerPtr ConfiguredManager(unsigned long levels);
