#pragma once

#include "zellog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string.h>

// The settings of the hosts that the reliability tests run: every level, the file only, in
// the folder given; with maxKiB, the logs opened afterwards rotate at that size.
class HostSettings : public IZelLogConfig {
public:
    explicit HostSettings(const char* folder, const char* maxKiB = NULL) : m_folder(folder), m_maxKiB(maxKiB) {}
    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override
    {
        const char* value = NULL;
        if (strcmp(key, "LogPath") == 0)
            value = m_folder;
        else if (strcmp(key, "LevelAll") == 0)
            value = "Yes";
        else if (strcmp(key, "LogWin32Debug") == 0)
            value = "No";
        else if (strcmp(key, "LogMaxSizeKB") == 0)
            value = m_maxKiB;
        if (!value)
            return ZELLOG_E_FAIL;
        lstrcpynA(buffer, value, static_cast<int>(size));
        return 0;
    }
    ZelStatus Release() override { return 0; }

private:
    const char* m_folder;
    const char* m_maxKiB;
};
