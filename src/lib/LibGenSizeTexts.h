#pragma once

// Texts of byte counts and digit strings for the user interface and the log.
// Size texts carry the unit prefix only ("K", "M", "G", "T", "P", the same in
// every language); the caller appends the byte unit. Fractions use the user's
// decimal separator (GetFormatSettings). None of these fails on any input.

#include <cstdint>

#include <QString>

// Powers of 1024: 0 is "0" + separator + "K"; 1 to 1023 bytes are the digits
// and the separator, no prefix; larger sizes a fixed-point number of
// `decimals` decimals (at most 7 significant digits), the separator and the
// prefix. The count goes through a single-precision float, so 1,073,741,823
// shows as "1024.00 M". A negative size gets a leading "-".
QString ByteSizeToStr(std::int64_t size, std::int32_t decimals, const QString& separator);

// The same in powers of 1000.
QString ByteSizeToStr1000(std::int64_t size, std::int32_t decimals, const QString& separator);

// size = value x 1024^power with value the whole part; a size of exactly a
// power of 1024 stays one power lower (1024 bytes is 1024 x 1024^0). The size
// is read as unsigned.
void SplitByteSize(std::int64_t size, std::int32_t& value, std::int32_t& power);

// The separator between groups of three from the right, at most five times;
// every character counts as a digit.
QString InsertThousandSeparators(const QString& digits, const QString& separator);

// The decimal text of value after one blank, while the text has no more than
// width characters; a longer text without the blank. Aligns counts in logs.
QString IntToStrBlankPadded(std::int32_t value, std::int32_t width);

// A size field in bytes: the text's integer times 1024 to the power of the
// unit list's index (B, KB, MB, GB ...), computed in double precision and
// truncated; 0 below 1, the largest size above it.
std::uint64_t SizeFieldBytes(const QString& text, int unitIndex);
