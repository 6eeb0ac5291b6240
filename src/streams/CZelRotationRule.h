#pragma once

#include "common/Win32.h"

// When a log file is rotated while the log runs: before a record that would take a file
// that is not empty past a size, and before the first record of a new local day. Off
// unless a setting turns it on; the dump files never have it.
struct ZelRotationSettings {
    unsigned long long maxBytes; // 0: no size limit
    bool daily;
};

// The rule for one log file, fed with each record's size as it goes in. Not locked: its
// owner decides on one thread at a time (the stream's operation lock). A record that does
// not rotate costs an addition and a compare, and with daily rotation a look at the clock
// against the bounds of the cached day.
class CZelRotationRule {
public:
    CZelRotationRule();

    void SetSettings(const ZelRotationSettings& settings) { m_settings = settings; }
    bool IsOn() const { return m_settings.maxBytes != 0 || m_settings.daily; }

    // The file the log starts in: the bytes it holds already (an appended file), and when
    // it was made, whose local day stands for the day of its first record.
    void StartFile(unsigned long long bytes, const FILETIME& made);

    // A record of this many bytes is about to go in: true when the file must be rotated
    // first. Either way the record is then counted in the file it goes to. Inline for the
    // usual record, which a file limited by its size alone has room for.
    bool RotateBefore(unsigned long long recordBytes)
    {
        if (!m_settings.daily && m_fileBytes > 0 && m_fileBytes < m_settings.maxBytes &&
            recordBytes <= m_settings.maxBytes - m_fileBytes) {
            m_fileBytes += recordBytes;
            return false;
        }
        return DecideBefore(recordBytes);
    }
    // More bytes of the last record, beyond what RotateBefore was told, or fewer: those
    // that were refused.
    void Count(unsigned long long bytes) { m_fileBytes += bytes; }
    void Uncount(unsigned long long bytes) { m_fileBytes = bytes < m_fileBytes ? m_fileBytes - bytes : 0; }

private:
    bool DecideBefore(unsigned long long recordBytes);
    long long LocalDay();

    ZelRotationSettings m_settings;
    unsigned long long m_fileBytes;
    long long m_fileDay;
    // The local day now, and the span of system time (UTC) for which it holds.
    long long m_today;
    unsigned long long m_todayFrom;
    unsigned long long m_todayUntil;
};
