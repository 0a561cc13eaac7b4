#pragma once

// The two Windows time records the program keeps (in its cache rows, crash
// records and settings) and the conversions between them. A FILETIME counts
// 100-nanosecond units from 1601-01-01 00:00:00; a SYSTEMTIME holds the
// calendar fields. Both are taken in whatever time base the caller gives them;
// only FileTimeToLocalFileTime moves from UTC to local time.

#include <cstdint>

struct FILETIME
{
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

struct SYSTEMTIME
{
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0; // 0 Sunday
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

// 1970-01-01 00:00:00 as a FILETIME count.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
constexpr std::uint64_t kFileTimePerSecond = 10000000ULL;

// The present time (UTC) as a FILETIME count, to the 100 nanoseconds.
std::uint64_t GetSystemTimeAsFileTime();

std::uint64_t FileTimeToUInt64(const FILETIME& ft);
FILETIME UInt64ToFileTime(std::uint64_t value);

// Seconds and nanoseconds since 1970 as a FILETIME; times before 1601 give 0.
FILETIME UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds);

// False for counts of 2^63 and more, as Windows refuses them; out is then
// left alone.
bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& out);

// False when a field is out of range (year 1601 to 30827, a day that its month
// does not have, hour 23, minute and second 59, milliseconds 999 at most);
// out is then left alone. wDayOfWeek is not read.
bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& out);

// UTC to the local time of the system's time zone, with the offset in force
// at that moment (daylight saving time included). False when the result
// would leave the FILETIME range; out is then left alone.
bool FileTimeToLocalFileTime(const FILETIME& ft, FILETIME& out);

// Days in a month of the Gregorian calendar; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
