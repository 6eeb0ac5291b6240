#pragma once

#include "zellog.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A host-side settings source: values by key (a missing key fails its read), and a
// record of every key asked, the size passed and the Release calls.
class FakeSettings : public IZelLogConfig {
public:
    FakeSettings() = default;
    FakeSettings(std::initializer_list<std::pair<const std::string, std::string>> values) : values(values) {}

    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override
    {
        asked.push_back(key);
        sizes.push_back(size);
        if (key == throwOn)
            throw std::runtime_error("settings source failed");
        auto found = values.find(key);
        if (found == values.end())
            return ZELLOG_E_FAIL;
        // Copies at most size bytes: a value that fills them gets no terminating zero here.
        size_t n = found->second.size() < size ? found->second.size() : size;
        found->second.copy(buffer, n);
        if (n < size)
            buffer[n] = '\0';
        return 0;
    }
    ZelStatus Release() override
    {
        ++releases;
        return 0;
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> asked;
    std::vector<unsigned long> sizes;
    std::string throwOn;
    int releases = 0;
};
