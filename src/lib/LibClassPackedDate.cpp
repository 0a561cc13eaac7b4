#include "lib/LibClassPackedDate.h"

#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"

namespace {

QString DateFieldsToStr(int year, int month, int day, std::int32_t format)
{
    switch (format) {
    case 0:
        return QString::asprintf("%.2d/%.2d/%.4d", day, month, year);
    case 1:
        return QString::asprintf("%.4d/%.2d/%.2d", year, month, day);
    case 2:
        return QString::asprintf("%.2d/%.2d/%.4d", month, day, year);
    default:
        return QString();
    }
}

bool ToFileTime(const TPackedDate& date, FILETIME& ft)
{
    SYSTEMTIME st;
    st.wYear = static_cast<std::uint16_t>(date.Year());
    st.wMonth = static_cast<std::uint16_t>(date.Month());
    st.wDay = static_cast<std::uint16_t>(date.Day());
    return SystemTimeToFileTime(st, ft);
}

std::uint32_t FileTimeCountToUnixTime(std::uint64_t count)
{
    if (count < kFileTimeUnixEpoch)
        return 0;
    return static_cast<std::uint32_t>((count - kFileTimeUnixEpoch) / kFileTimePerSecond);
}

} // namespace

void TPackedDate::SetValue(std::uint16_t value)
{
    Value = value;
}

void TPackedDate::Set(std::int32_t year, std::int32_t month, std::int32_t day)
{
    Value = static_cast<std::uint16_t>(Pack(year, month, day));
}

std::uint32_t TPackedDate::Pack(std::int32_t year, std::int32_t month, std::int32_t day)
{
    const std::uint32_t sum = (static_cast<std::uint32_t>(year - 1970) << 9) + (static_cast<std::uint32_t>(month) << 5)
        + static_cast<std::uint32_t>(day);
    return sum & 0xFFFF;
}

void TPackedDate::FromFileTime(const FILETIME& ft)
{
    SYSTEMTIME st;
    if (FileTimeToSystemTime(ft, st))
        Set(st.wYear, st.wMonth, st.wDay);
}

void TPackedDate::FromDateTime(TDateTime value)
{
    int year, month, day;
    DecodeDate(value, year, month, day);
    Set(year, month, day);
}

void TPackedDate::FromStr(const QString& text, std::int32_t format)
{
    Value = Parse(text, format);
}

std::uint16_t TPackedDate::Parse(const QString& text, std::int32_t format)
{
    const auto invalid = []() { return Exception(QStringLiteral("Invalid date format")); };
    // Positions from 0 of the two separators and of day, month and year.
    int slash1, slash2, dayAt, monthAt, yearAt;
    switch (format) {
    case 0:
        slash1 = 2, slash2 = 5, dayAt = 0, monthAt = 3, yearAt = 6;
        break;
    case 1:
        slash1 = 4, slash2 = 7, dayAt = 8, monthAt = 5, yearAt = 0;
        break;
    case 2:
        slash1 = 2, slash2 = 5, dayAt = 3, monthAt = 0, yearAt = 6;
        break;
    default:
        throw invalid();
    }
    if (text.size() <= slash2 || text[slash1] != u'/' || text[slash2] != u'/')
        throw invalid();
    // A part cut short by the end of the text is converted as it is.
    const int day = StrToInt(text.mid(dayAt, 2));
    const int month = StrToInt(text.mid(monthAt, 2));
    const int year = StrToInt(text.mid(yearAt, 4));
    if (year < 1970 || year > 2097)
        throw invalid();
    if (day < 1 || day > DaysInMonth(year, month)) // 0 days for a month outside 1 to 12
        throw invalid();
    return static_cast<std::uint16_t>(Pack(year, month, day));
}

QString TPackedDate::ToStr(std::int32_t format) const
{
    return DateFieldsToStr(Year(), Month(), Day(), format);
}

TDateTime TPackedDate::ToDateTime() const
{
    return EncodeDate(Year(), Month(), Day());
}

void TPackedDate::SetMax(const TPackedDate& other)
{
    if (other.Value > Value)
        Value = other.Value;
}

void TPackedDate::SetMin(const TPackedDate& other)
{
    if (other.Value < Value)
        Value = other.Value;
}

TPackedDate TPackedDate::MaxDate()
{
    return TPackedDate(0xFF9F);
}

TPackedDate TPackedDate::MinDate()
{
    return TPackedDate(0x0021);
}

std::int64_t TPackedDate::DiffDays(const TPackedDate& other) const
{
    FILETIME mine, theirs;
    if (!ToFileTime(*this, mine) || !ToFileTime(other, theirs))
        return 0;
    const std::int64_t gap = static_cast<std::int64_t>(FileTimeToUInt64(mine))
        - static_cast<std::int64_t>(FileTimeToUInt64(theirs));
    return gap / 864000000000LL;
}

QString UnixTimeToStr(std::uint32_t seconds, std::int32_t format, bool withTime)
{
    SYSTEMTIME st;
    FileTimeToSystemTime(UInt64ToFileTime(seconds * kFileTimePerSecond + kFileTimeUnixEpoch), st);
    QString text = DateFieldsToStr(st.wYear, st.wMonth, st.wDay, format);
    if (withTime)
        text += QString::asprintf(" %.2d:%.2d:%.2d", st.wHour, st.wMinute, st.wSecond);
    return text;
}

std::uint32_t SystemTimeToUnixTime(const SYSTEMTIME& st)
{
    FILETIME ft;
    if (!SystemTimeToFileTime(st, ft))
        return 0;
    return FileTimeCountToUnixTime(FileTimeToUInt64(ft));
}

std::uint32_t FileTimeToUnixTime(const FILETIME& ft)
{
    return FileTimeCountToUnixTime(FileTimeToUInt64(ft));
}
