#pragma once

#include "zellog.h"

// One key of the host's settings; a null value means the key has no value.
struct SettingsEntry {
    const char* key;
    const char* value;
};

// The host's side of IZelLogConfig, compiled for the MSVC ABI: the library calls back into
// it during Configure. It records what it was asked, so the checks can see the calls.
class HostSettings : public IZelLogConfig {
public:
    HostSettings(const SettingsEntry* entries, unsigned long count);

    ZelStatus GetValue(const char* key, char* buffer, unsigned long size) override;
    ZelStatus Reserved1() override;
    ZelStatus Release() override;

    unsigned long AskedCount() const { return m_askedCount; }
    const char* Asked(unsigned long index) const { return m_asked[index]; }
    // Sizes other than the 259 that the library states for its 260-byte buffer.
    unsigned long OddSizes() const { return m_oddSizes; }
    unsigned long ReleaseCalls() const { return m_releaseCalls; }
    unsigned long Reserved1Calls() const { return m_reserved1Calls; }

private:
    enum { kMaxAsked = 16, kMaxKey = 32 };

    const SettingsEntry* m_entries;
    unsigned long m_count;
    char m_asked[kMaxAsked][kMaxKey];
    unsigned long m_askedCount;
    unsigned long m_oddSizes;
    unsigned long m_releaseCalls;
    unsigned long m_reserved1Calls;
};
