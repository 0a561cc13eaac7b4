#include "platform/WinTime.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace {

constexpr std::uint64_t kFileTimePerDay = 864000000000ULL;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDays1601To1970 = 134774;

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

} // namespace

std::uint64_t GetSystemTimeAsFileTime()
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto sinceEpoch = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return kFileTimeUnixEpoch + std::uint64_t(sinceEpoch.count());
}

std::uint64_t FileTimeToUInt64(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME UInt64ToFileTime(std::uint64_t value)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<std::uint32_t>(value);
    ft.dwHighDateTime = static_cast<std::uint32_t>(value >> 32);
    return ft;
}

FILETIME UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    constexpr std::int64_t kEpochSeconds = std::int64_t(kFileTimeUnixEpoch / kFileTimePerSecond);
    if (seconds < -kEpochSeconds)
        return FILETIME{};
    const std::uint64_t count = std::uint64_t(seconds + kEpochSeconds) * kFileTimePerSecond + nanoseconds / 100;
    return UInt64ToFileTime(count);
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& out)
{
    const std::uint64_t value = FileTimeToUInt64(ft);
    if (value >= 0x8000000000000000ULL)
        return false;
    const std::int64_t days = static_cast<std::int64_t>(value / kFileTimePerDay);
    std::uint64_t rest = value % kFileTimePerDay;
    std::int64_t year;
    unsigned month, day;
    CivilFromDays(days - kDays1601To1970, year, month, day);
    out.wYear = static_cast<std::uint16_t>(year);
    out.wMonth = static_cast<std::uint16_t>(month);
    out.wDay = static_cast<std::uint16_t>(day);
    out.wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7); // 1601-01-01 was a Monday
    out.wHour = static_cast<std::uint16_t>(rest / (3600 * kFileTimePerSecond));
    rest %= 3600 * kFileTimePerSecond;
    out.wMinute = static_cast<std::uint16_t>(rest / (60 * kFileTimePerSecond));
    rest %= 60 * kFileTimePerSecond;
    out.wSecond = static_cast<std::uint16_t>(rest / kFileTimePerSecond);
    rest %= kFileTimePerSecond;
    out.wMilliseconds = static_cast<std::uint16_t>(rest / 10000);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& out)
{
    if (st.wYear < 1601 || st.wYear > 30827 || st.wDay < 1 || st.wDay > DaysInMonth(st.wYear, st.wMonth)
        || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    const std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    const std::uint64_t seconds = static_cast<std::uint64_t>(days) * 86400ULL + st.wHour * 3600ULL
        + st.wMinute * 60ULL + st.wSecond;
    out = UInt64ToFileTime(seconds * kFileTimePerSecond + st.wMilliseconds * 10000ULL);
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME& ft, FILETIME& out)
{
    const std::uint64_t value = FileTimeToUInt64(ft);
    if (value >= 0x8000000000000000ULL)
        return false;
    const std::int64_t sinceEpoch = static_cast<std::int64_t>(value) - static_cast<std::int64_t>(kFileTimeUnixEpoch);
    std::int64_t seconds = sinceEpoch / static_cast<std::int64_t>(kFileTimePerSecond);
    if (sinceEpoch < 0 && sinceEpoch % static_cast<std::int64_t>(kFileTimePerSecond) != 0)
        --seconds; // the second that holds the instant
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return false;
    const std::int64_t offset =
        static_cast<std::int64_t>(local.tm_gmtoff) * static_cast<std::int64_t>(kFileTimePerSecond);
    const std::int64_t start = static_cast<std::int64_t>(value);
    if ((offset < 0 && start < -offset) || (offset > 0 && start > INT64_MAX - offset))
        return false;
    out = UInt64ToFileTime(static_cast<std::uint64_t>(start + offset));
    return true;
}
