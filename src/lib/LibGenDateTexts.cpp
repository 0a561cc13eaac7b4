#include "lib/LibGenDateTexts.h"

#include "platform/RtlText.h"

namespace {

bool FileTimeToLocalSystemTime(const FILETIME& ft, SYSTEMTIME& st)
{
    FILETIME local;
    return FileTimeToLocalFileTime(ft, local) && FileTimeToSystemTime(local, st);
}

QString TwoDigits(int value)
{
    return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

} // namespace

QString MsToHmsStr(std::int64_t ms, const QString& format, bool withMs)
{
    const std::int64_t hours = ms / 3600000;
    const std::int64_t rest = ms - hours * 3600000;
    const std::int64_t minutes = rest / 60000;
    const std::int64_t rest2 = rest - minutes * 60000;
    const std::int64_t seconds = rest2 / 1000;
    const std::int64_t millis = rest2 - seconds * 1000;
    return withMs ? FormatIntegers(format, {hours, minutes, seconds, millis})
                  : FormatIntegers(format, {hours, minutes, seconds});
}

QString MsToMinSecStr(std::int64_t ms, const QString& format, bool withMs)
{
    const std::int64_t rest = ms % 3600000;
    const std::int64_t minutes = rest / 60000;
    const std::int64_t rest2 = rest - minutes * 60000;
    const std::int64_t seconds = rest2 / 1000;
    const std::int64_t millis = rest2 - seconds * 1000;
    return withMs ? FormatIntegers(format, {minutes, seconds, millis}) : FormatIntegers(format, {minutes, seconds});
}

QString FileTimeToLocalTimeStr(const FILETIME& ft, bool withMs)
{
    SYSTEMTIME st;
    if (!FileTimeToLocalSystemTime(ft, st))
        return QString();
    QString text = TwoDigits(st.wHour) + u':' + TwoDigits(st.wMinute) + u':' + TwoDigits(st.wSecond);
    if (withMs)
        text += u':' + QString::number(st.wMilliseconds);
    return text;
}

QString Int64ToLocalTimeStr(std::uint64_t ft, bool withMs)
{
    return FileTimeToLocalTimeStr(UInt64ToFileTime(ft), withMs);
}

void FileTimeToLocalDate(const FILETIME& ft, QString* dateText, TPackedDate* date, std::int32_t format)
{
    SYSTEMTIME st;
    if (!FileTimeToLocalSystemTime(ft, st)) {
        if (dateText)
            dateText->clear();
        return;
    }
    if (dateText)
        *dateText = FormatDateTimeFields(st.wDay, st.wMonth, st.wYear, 0, 0, 0, format).left(10);
    if (date)
        date->Set(st.wYear, st.wMonth, st.wDay);
}

namespace {

// The value as "%.2d" writes it: at least two digits, a minus before them.
char16_t* WriteTwoDigitsAtLeast(char16_t* out, std::int32_t value)
{
    std::uint32_t magnitude = std::uint32_t(value);
    if (value < 0) {
        *out++ = u'-';
        magnitude = 0U - magnitude;
    }
    char16_t digits[10];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (count == 1)
        *out++ = u'0';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

} // namespace

qsizetype WriteDateTimeFields(char16_t* out, std::int32_t day, std::int32_t month, std::int32_t year,
                              std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t format)
{
    std::int32_t first, middle, last;
    switch (format) {
    case 0:
        first = day, middle = month, last = year;
        break;
    case 1:
        first = year, middle = month, last = day;
        break;
    case 2:
        first = month, middle = day, last = year;
        break;
    default:
        return 0;
    }
    char16_t* at = out;
    at = WriteTwoDigitsAtLeast(at, first);
    *at++ = u'/';
    at = WriteTwoDigitsAtLeast(at, middle);
    *at++ = u'/';
    at = WriteTwoDigitsAtLeast(at, last);
    *at++ = u' ';
    at = WriteTwoDigitsAtLeast(at, hour);
    *at++ = u':';
    at = WriteTwoDigitsAtLeast(at, minute);
    *at++ = u':';
    at = WriteTwoDigitsAtLeast(at, second);
    return at - out;
}

QString FormatDateTimeFields(std::int32_t day, std::int32_t month, std::int32_t year, std::int32_t hour,
                             std::int32_t minute, std::int32_t second, std::int32_t format)
{
    char16_t text[kDateTimeFieldsMax];
    const qsizetype size = WriteDateTimeFields(text, day, month, year, hour, minute, second, format);
    return size == 0 ? QString() : QString(reinterpret_cast<const QChar*>(text), size);
}

QString SystemTimeToStr(const SYSTEMTIME& st, std::int32_t format)
{
    return FormatDateTimeFields(st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond, format);
}

SYSTEMTIME ParseIsoDateTime(const QString& text)
{
    SYSTEMTIME st;
    if (text.size() != 10 && text.size() != 19)
        return st;
    const auto field = [&text](int at, int length) {
        return static_cast<std::uint16_t>(StrToInt(text.mid(at, length)));
    };
    st.wYear = field(0, 4);
    st.wMonth = field(5, 2);
    st.wDay = field(8, 2);
    if (text.size() == 19) {
        st.wHour = field(11, 2);
        st.wMinute = field(14, 2);
        st.wSecond = field(17, 2);
    }
    return st;
}
