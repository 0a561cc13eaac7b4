#pragma once

// Byte order, hexadecimal, decimal and binary digits, piecewise-linear interpolation
// in small tables and the flat-earth distance between two GPS positions. No
// state; safe on any thread.

#include <charconv>
#include <cstdint>

#include <QString>

std::uint32_t SwapBytes32(std::uint32_t value);
std::uint64_t SwapBytes64(std::uint64_t value);

// Writes exactly 2 x count upper-case hexadecimal characters (high digit
// first, no terminator) into output; with reverse the last byte comes first.
void BytesToHexW(const std::uint8_t* bytes, char16_t* output, int count, bool reverse);

// Appends the decimal digits of an integer without a text of their own.
template <typename T>
void AppendNumber(QString& text, T value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text += QLatin1StringView(digits, end - digits);
}

// Four binary digits per hexadecimal character ("0000" to "1111", either
// case), "????" for any other character.
QString HexToBinStr(const QString& hex);

// Tables of count >= 1 pairs {x, y}, ascending in x. The y of the first pair
// whose x is at least x, interpolated linearly from the pair before; the
// table's ends hold beyond them.
float InterpolateF(float x, const float (*table)[2], int count);
float InterpolateI(float x, const std::int32_t (*table)[2], int count);

// Distance in millimetres between two positions in degrees, one degree taken
// as 111.12 km and longitudes shrunk by the cosine of the mean latitude.
// 0x7FFFFFFF when a coordinate is out of range or NaN (the no-position value
// -32768 included), and for distances too large for 32 bits.
std::int32_t GpsDistance(float latitude1, float longitude1, float latitude2, float longitude2);
