#pragma once

// Number conversions and formatting as the run-time library does them, for
// the helpers that show numbers and read them back from texts, and a text's
// lines as its string list takes them.

#include <cstdint>
#include <initializer_list>

#include <QString>
#include <QStringList>

// Decimal integer: an optional sign and at least one digit, nothing else (no
// blanks). Throws EConvertError for any other text or a value beyond 32 bits.
std::int32_t StrToInt(const QString& text);

// The run-time library's full integer reading: leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$" or "0x" ("0X"),
// and nothing after them. Decimal values must fit the signed 32-bit range;
// hexadecimal ones may use all 32 bits ("0xFFFFFFFF" is -1). Throws
// EConvertError for any other text.
std::int32_t StrToIntVal(const QString& text);

// The 64-bit form of StrToIntVal: hexadecimal values may use all 64 bits.
// Throws EConvertError for any other text.
std::int64_t StrToInt64(const QString& text);
// StrToInt64 that returns def instead of throwing.
std::int64_t StrToInt64Def(const QString& text, std::int64_t def);

// Formats integers into a format text of "%d" directives: "%[-][width][.digits]d"
// (the digits are a minimum, padded with zeros) and "%%". Arguments are taken
// in order; spare arguments are ignored. A directive without an argument, or
// one that is not of this form, throws EConvertError: nothing is ever read
// beyond the arguments given.
QString FormatIntegers(const QString& format, std::initializer_list<std::int64_t> args);

// Fixed-point text of a value: written with 18 significant digits, then cut at
// `precision` significant digits or `digits` decimals, whichever comes first,
// rounding half away from zero; missing decimals are zeros. An integer part
// longer than the precision is filled out with zeros. precision is taken in
// 1 to 18, digits in 0 to 18.
QString FloatToStrFixed(double value, int precision, int digits, const QString& decimalSeparator);

// The run-time library's Trim: the characters below 33 (blanks and control
// characters) removed at both ends.
QString Trim(const QString& text);

// The lines of a text as the run-time library's string list takes it: split
// at CR LF, CR or LF, each found as the character it is (a text that holds
// lone surrogates, as a name that is not UTF-8 decodes, splits as any
// other); a line break at the very end adds no empty line, an empty text
// gives none, and lines are not trimmed.
QStringList SplitLines(const QString& text);
