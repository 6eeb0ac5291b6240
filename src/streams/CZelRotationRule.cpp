/*
 * Decides before a record whether it starts a new file, from the current file's byte count and
 * local day. StartFile sets both; DecideBefore, or the inline shortcut in front of it, then adds
 * each record's size. The clock's local day is cached with its bounds and converted again only
 * outside them.
 */
#include "streams/CZelRotationRule.h"

#include "common/Seams.h"

namespace {

// FILETIME counts 100-nanosecond ticks.
const unsigned long long kTicksPerDay = 864000000000ULL;

unsigned long long Ticks(const FILETIME& time)
{
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(unsigned long long ticks)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

unsigned long long Now()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long ticks = Ticks(now);
    ZEL_SEAM_TIME(&ticks);
    return ticks;
}

// The local day of a system time, as days since 1601.
long long LocalDayOf(unsigned long long systemTicks, unsigned long long* localTicks)
{
    FILETIME local;
    FILETIME system = FromTicks(systemTicks);
    // Without a conversion the UTC day stands in.
    if (!FileTimeToLocalFileTime(&system, &local))
        local = system;
    *localTicks = Ticks(local);
    return static_cast<long long>(*localTicks / kTicksPerDay);
}

} // namespace

CZelRotationRule::CZelRotationRule()
    : m_settings(), m_fileBytes(0), m_fileDay(-1), m_today(-1), m_todayFrom(0), m_todayUntil(0)
{
}

void CZelRotationRule::StartFile(unsigned long long bytes, const FILETIME& made)
{
    m_fileBytes = bytes;
    unsigned long long local = 0;
    // An empty file has no day yet; with daily rotation DecideBefore gives it one at its first
    // record.
    m_fileDay = bytes == 0 ? -1 : LocalDayOf(Ticks(made), &local);
}

long long CZelRotationRule::LocalDay()
{
    unsigned long long now = Now();
    // Both bounds start at 0, so the first call converts; a clock set back before the day does
    // too.
    if (now < m_todayFrom || now >= m_todayUntil) {
        unsigned long long local = 0;
        m_today = LocalDayOf(now, &local);
        // The day's bounds in system time, so that the next records compare two numbers.
        unsigned long long intoDay = local % kTicksPerDay;
        m_todayFrom = now - intoDay;
        m_todayUntil = m_todayFrom + kTicksPerDay;
    }
    return m_today;
}

bool CZelRotationRule::DecideBefore(unsigned long long recordBytes)
{
    bool rotate = false;
    if (m_fileBytes > 0) {
        // With a limit of 1000 and 900 held, 100 bytes still fit and 101 rotate. The first test
        // keeps the subtraction from wrapping.
        if (m_settings.maxBytes != 0 &&
            (m_fileBytes >= m_settings.maxBytes || recordBytes > m_settings.maxBytes - m_fileBytes))
            rotate = true;
        else if (m_settings.daily && LocalDay() != m_fileDay)
            rotate = true;
    }
    if (rotate)
        m_fileBytes = 0;
    if (m_fileBytes == 0 && m_settings.daily)
        m_fileDay = LocalDay();
    m_fileBytes += recordBytes;
    return rotate;
}
