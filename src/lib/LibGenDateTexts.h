#pragma once

// Texts of durations, clock times and dates for the grid, the result pages,
// the exports and the folder tree, and the reading of ISO-like date texts.
// Date format selector: 0 day first, 1 year first, 2 month first; any other
// selector gives an empty text.

#include <cstdint>

#include <QString>

#include "lib/LibClassPackedDate.h"
#include "platform/WinTime.h"

// Hours, minutes, seconds (and milliseconds when asked for) of a duration,
// put into the caller's format of "%d" directives ("%.1d:%.2d:%.2d"). A format
// that asks for more values than given throws EConvertError.
QString MsToHmsStr(std::int64_t ms, const QString& format, bool withMs);
// The same without hours: whole hours are dropped.
QString MsToMinSecStr(std::int64_t ms, const QString& format, bool withMs);

// Local clock time "hh:mm:ss", with ":" and the milliseconds unpadded when
// asked for (07:05:09:7). Empty for a file time that cannot be converted.
QString FileTimeToLocalTimeStr(const FILETIME& ft, bool withMs);
// The same for a FILETIME kept as one number, low 32 bits first.
QString Int64ToLocalTimeStr(std::uint64_t ft, bool withMs);

// The local date of a file time, as text (the date part of
// FormatDateTimeFields) and as a packed date; either output may be null. For
// a file time that cannot be converted the text is emptied and the date left
// unchanged.
void FileTimeToLocalDate(const FILETIME& ft, QString* dateText, TPackedDate* date, std::int32_t format);

// "dd/mm/yy hh:mm:ss" with the fields in the selector's order, each at least
// two digits; "/" and ":" in every order.
QString FormatDateTimeFields(std::int32_t day, std::int32_t month, std::int32_t year, std::int32_t hour,
                             std::int32_t minute, std::int32_t second, std::int32_t format);
// The same text written at out, which holds at least kDateTimeFieldsMax
// units: the count of units written (0 for another selector).
constexpr qsizetype kDateTimeFieldsMax = 6 * 11 + 5;
qsizetype WriteDateTimeFields(char16_t* out, std::int32_t day, std::int32_t month, std::int32_t year,
                              std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t format);
QString SystemTimeToStr(const SYSTEMTIME& st, std::int32_t format);

// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" with any separators; a text of another
// length gives a zeroed record. EConvertError when a field is not a number.
SYSTEMTIME ParseIsoDateTime(const QString& text);
