#pragma once

// A calendar date in 16 bits, and Unix seconds to and from Windows times. No
// conversion between UTC and local time happens here: every time is read in
// the time base the caller gives it.
//
// Date texts by format number: 0 "dd/mm/yyyy", 1 "yyyy/mm/dd", 2 "mm/dd/yyyy".

#include <cstdint>

#include <QString>

#include "platform/RtlDateTime.h"
#include "platform/WinTime.h"

// Bits 0-4 the day, 5-8 the month, 9-15 the year minus 1970 (1970 to 2097), so
// that unsigned order is date order. Any thread may use its own values.
class TPackedDate
{
public:
    TPackedDate() = default; // Value 0, no date: set one before reading it
    explicit TPackedDate(std::uint16_t value) : Value(value) {}

    void SetValue(std::uint16_t value);
    void Set(std::int32_t year, std::int32_t month, std::int32_t day);
    // ((year - 1970) << 9) + (month << 5) + day modulo 2^16; nothing is checked.
    static std::uint32_t Pack(std::int32_t year, std::int32_t month, std::int32_t day);

    // The date of the FILETIME as it stands; one beyond the system's range
    // (2^63 and more) leaves the value unchanged.
    void FromFileTime(const FILETIME& ft);
    // The year is kept modulo 128 from 1970; EConvertError for a value
    // outside the years 1 to 9999.
    void FromDateTime(TDateTime value);
    // Stores Parse of the text; nothing is stored when it throws.
    void FromStr(const QString& text, std::int32_t format);
    // A date text in format 0, 1 or 2. Throws Exception "Invalid date format"
    // for misplaced separators, a year outside 1970 to 2097 or a month or day
    // that does not exist (also for another format), EConvertError for a part
    // that is not an integer.
    static std::uint16_t Parse(const QString& text, std::int32_t format);

    // The fields as stored, unchecked; empty for a format other than 0 to 2.
    QString ToStr(std::int32_t format) const;
    // Midnight of the date; EConvertError when the value is no valid date.
    TDateTime ToDateTime() const;

    void SetMax(const TPackedDate& other);
    void SetMin(const TPackedDate& other);
    static TPackedDate MaxDate(); // 2097/12/31, 0xFF9F
    static TPackedDate MinDate(); // 1970/01/01, 0x0021

    // This date minus the other in whole days; 0 when either is no valid date.
    std::int64_t DiffDays(const TPackedDate& other) const;

    std::int32_t Year() const { return (Value >> 9) + 1970; }
    std::int32_t Month() const { return (Value >> 5) & 0x0F; }
    std::int32_t Day() const { return Value & 0x1F; }

    std::uint16_t Value = 0;
};

// Date text of the format (empty for another format), then " hh:mm:ss" when
// withTime is set.
QString UnixTimeToStr(std::uint32_t seconds, std::int32_t format, bool withTime);
// Seconds since 1970-01-01 00:00:00, low 32 bits; 0 for times before 1970 and
// for a SYSTEMTIME that is no valid time.
std::uint32_t SystemTimeToUnixTime(const SYSTEMTIME& st);
std::uint32_t FileTimeToUnixTime(const FILETIME& ft);
