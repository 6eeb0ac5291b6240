#pragma once

#include <string>

// What the busy exit host (reliability/exit/ExitHost.cpp, mode busy) left in its folder,
// checked against what its threads had back before the end (counts.txt): every log holds
// whole records only, and each thread's records in log i are its numbers n with
// n % logs == i, from the first on, none missing, none twice, in order, at least up to
// the last one its call returned. A log's bytes are read across its backups, oldest first.
// "" when all holds, else the first fault found.
std::string CheckBusyFolder(const std::string& folder, int logs, int threads);
