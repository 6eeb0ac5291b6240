/*
 * Answers GetValue from a table of entries that the caller owns and must keep alive, and counts
 * the calls made on it. Release only counts and frees nothing, so an instance can live on the
 * stack.
 */
#include "HostSettings.h"

#include "HostRuntime.h"

HostSettings::HostSettings(const SettingsEntry* entries, unsigned long count)
    : m_entries(entries), m_count(count), m_askedCount(0), m_oddSizes(0), m_releaseCalls(0), m_reserved1Calls(0)
{
}

ZelStatus HostSettings::GetValue(const char* key, char* buffer, unsigned long size)
{
    // Only the first 16 keys are recorded, each cut to 31 characters; later calls are still
    // answered.
    if (m_askedCount < kMaxAsked) {
        char* copy = m_asked[m_askedCount++];
        unsigned long i = 0;
        for (; key[i] && i + 1 < kMaxKey; ++i)
            copy[i] = key[i];
        copy[i] = 0;
    }
    if (size != 259)
        ++m_oddSizes;
    for (unsigned long e = 0; e < m_count; ++e) {
        if (!TextEqual(m_entries[e].key, key))
            continue;
        const char* value = m_entries[e].value;
        // A null value ends the search and fails like a missing key.
        if (!value || size == 0)
            break;
        unsigned long i = 0;
        for (; value[i] && i + 1 < size; ++i)
            buffer[i] = value[i];
        buffer[i] = 0;
        return ZELLOG_S_OK;
    }
    return ZELLOG_E_FAIL;
}

ZelStatus HostSettings::Reserved1()
{
    ++m_reserved1Calls;
    return ZELLOG_S_OK;
}

ZelStatus HostSettings::Release()
{
    ++m_releaseCalls;
    return ZELLOG_S_OK;
}
