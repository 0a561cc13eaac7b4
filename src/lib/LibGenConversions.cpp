#include "lib/LibGenConversions.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<char16_t, 512> MakeHexPairs()
{
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::array<char16_t, 512> table{};
    for (int i = 0; i < 256; ++i) {
        table[std::size_t(2 * i)] = digits[i >> 4];
        table[std::size_t(2 * i + 1)] = digits[i & 15];
    }
    return table;
}

// The two characters 00 to FF of every byte.
constexpr std::array<char16_t, 512> kHexPairs = MakeHexPairs();

template <class T>
float Interpolate(float x, const T (*table)[2], int count)
{
    for (int i = 0; i < count; ++i) {
        if (float(table[i][0]) >= x) {
            if (i == 0)
                return float(table[0][1]);
            const double x0 = table[i - 1][0];
            const double y0 = table[i - 1][1];
            const double x1 = table[i][0];
            const double y1 = table[i][1];
            return float(y0 + (y1 - y0) / (x1 - x0) * (double(x) - x0));
        }
    }
    return float(table[count - 1][1]);
}

} // namespace

std::uint32_t SwapBytes32(std::uint32_t value)
{
    return __builtin_bswap32(value);
}

std::uint64_t SwapBytes64(std::uint64_t value)
{
    return __builtin_bswap64(value);
}

void BytesToHexW(const std::uint8_t* bytes, char16_t* output, int count, bool reverse)
{
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[reverse ? count - 1 - i : i];
        output[2 * i] = kHexPairs[std::size_t(2 * b)];
        output[2 * i + 1] = kHexPairs[std::size_t(2 * b + 1)];
    }
}

QString HexToBinStr(const QString& hex)
{
    QString out;
    out.reserve(hex.size() * 4);
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        int v = -1;
        if (u >= u'0' && u <= u'9')
            v = u - u'0';
        else if (u >= u'A' && u <= u'F')
            v = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            v = u - u'a' + 10;
        if (v < 0) {
            out += QLatin1String("????");
            continue;
        }
        for (int bit = 3; bit >= 0; --bit)
            out += QChar((v >> bit) & 1 ? u'1' : u'0');
    }
    return out;
}

float InterpolateF(float x, const float (*table)[2], int count)
{
    return Interpolate(x, table, count);
}

float InterpolateI(float x, const std::int32_t (*table)[2], int count)
{
    return Interpolate(x, table, count);
}

std::int32_t GpsDistance(float latitude1, float longitude1, float latitude2, float longitude2)
{
    constexpr std::int32_t kFar = 0x7FFFFFFF;
    const auto inRange = [](float v, float limit) { return v >= -limit && v <= limit; }; // false for NaN
    if (!inRange(latitude1, 90.0f) || !inRange(latitude2, 90.0f) || !inRange(longitude1, 180.0f)
        || !inRange(longitude2, 180.0f))
        return kFar;
    const double dLat = double(latitude2) - latitude1;
    const double dLon = double(longitude2) - longitude1;
    const double mean = (double(latitude1) + latitude2) / 2 * double(0.017453292f);
    const double distance = std::sqrt(std::pow(dLon * std::cos(mean), 2) + dLat * dLat) * 111120000.0;
    // Half the globe apart is more than 32 bits of millimetres: such a pair
    // is as far as an unknown one, never a wrapped small distance.
    if (!(distance < 2147483647.0))
        return kFar;
    return std::int32_t(distance);
}
