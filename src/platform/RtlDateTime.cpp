#include "platform/RtlDateTime.h"

#include <cmath>

#include <QDate>
#include <QString>

#include "platform/RtlExceptions.h"
#include "platform/WinTime.h"

namespace {
const QDate kDateTimeZero(1899, 12, 30);
constexpr double kFirstDay = -693593.0;  // 0001-01-01
constexpr double kLastDay = 2958465.0;   // 9999-12-31
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
        throw EConvertError(QStringLiteral("Invalid argument to date encode: %1/%2/%3").arg(year).arg(month).arg(day));
    return static_cast<double>(kDateTimeZero.daysTo(QDate(year, month, day)));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const double whole = std::trunc(value);
    if (!(whole >= kFirstDay && whole <= kLastDay))
        throw EConvertError(QStringLiteral("Invalid date-time value: %1").arg(value));
    const QDate date = kDateTimeZero.addDays(static_cast<qint64>(whole));
    year = date.year();
    month = date.month();
    day = date.day();
}
