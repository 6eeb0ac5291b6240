#pragma once

#include "zellog.h"

#include <map>
#include <string>

// The sample host's settings source: "Key = Value" lines of an INI-style file, with
// ";" and "#" comments and optional [section] headers.
class CIniSettings : public IZelLogConfig {
public:
    // False with a message naming the file and, for a malformed line, its number.
    bool Load(const char* path, std::string& error);
    // A value given on the command line, in place of the file's.
    void Set(const std::string& key, const std::string& value) { m_values[key] = value; }

    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override;
    // The object belongs to the host; the manager only borrows it.
    ZelStatus Release() override { return 0; }

private:
    std::map<std::string, std::string> m_values;
};
