/*
 * Parses the settings file once into a map, from which later lookups are answered without touching
 * the file. Section headers are checked but not stored, so a key repeated under another section
 * replaces the earlier value.
 */
#include "CIniSettings.h"

#include <stdio.h>
#include <string.h>

namespace {

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

bool CIniSettings::Load(const char* path, std::string& error)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        error = std::string(path) + ": cannot open the settings file";
        return false;
    }
    char line[1024];
    int number = 0;
    bool ok = true;
    // Stops at the first malformed line, so number still names it below; entries read before it
    // stay in m_values.
    while (ok && fgets(line, sizeof(line), file)) {
        ++number;
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text[0] == '[') {
            if (text.back() != ']')
                ok = false;
            continue;
        }
        // Splits at the first '=', so "a = b=c" gives key "a" and value "b=c".
        size_t equals = text.find('=');
        std::string key = equals == std::string::npos ? std::string() : Trim(text.substr(0, equals));
        if (key.empty()) {
            ok = false;
            continue;
        }
        m_values[key] = Trim(text.substr(equals + 1));
    }
    fclose(file);
    if (!ok) {
        char where[32];
        snprintf(where, sizeof(where), ":%d: ", number);
        error = std::string(path) + where + "expected \"Key = Value\", a comment or a [section]";
    }
    return ok;
}

ZelStatus CIniSettings::GetValue(const char* key, char* buffer, unsigned long size)
{
    auto found = m_values.find(key);
    if (found == m_values.end() || size == 0)
        return ZELLOG_E_FAIL;
    // Cuts long values to leave room for the terminator: "abcdef" with size 4 gives n = 3, "abc".
    // Size 0, rejected above, would wrap size - 1.
    size_t n = found->second.size() < size ? found->second.size() : size - 1;
    memcpy(buffer, found->second.data(), n);
    buffer[n] = '\0';
    return ZELLOG_S_OK;
}
