#include "lib/LibGenSizeTexts.h"

#include <cmath>
#include <limits>

#include "platform/FormatSettings.h"
#include "platform/RtlText.h"

namespace {

std::uint64_t Magnitude(std::int64_t size)
{
    return size < 0 ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size);
}

QString FixedSizeText(float value, std::int32_t decimals)
{
    return FloatToStrFixed(value, 7, decimals, GetFormatSettings().DecimalSeparator);
}

QString WithSign(std::int64_t size, const QString& text)
{
    return size < 0 ? QStringLiteral("-") + text : text;
}

} // namespace

QString ByteSizeToStr(std::int64_t size, std::int32_t decimals, const QString& separator)
{
    const std::uint64_t m = Magnitude(size);
    if (m == 0)
        return QStringLiteral("0") + separator + u'K';
    if (m < 1024)
        return WithSign(size, QString::number(m) + separator);
    int shift;
    char prefix;
    if (m < (1ULL << 20))
        shift = 10, prefix = 'K';
    else if (m < (1ULL << 30))
        shift = 20, prefix = 'M';
    else if (m < (1ULL << 40))
        shift = 30, prefix = 'G';
    else if (m < (1ULL << 50))
        shift = 40, prefix = 'T';
    else
        shift = 50, prefix = 'P';
    // The unit is chosen on the exact count, the number shown on its float:
    // just below a bound it reads 1024.00 of the lower unit.
    const float scaled = std::ldexp(static_cast<float>(m), -shift);
    return WithSign(size, FixedSizeText(scaled, decimals) + separator + QLatin1Char(prefix));
}

QString ByteSizeToStr1000(std::int64_t size, std::int32_t decimals, const QString& separator)
{
    const std::uint64_t m = Magnitude(size);
    if (m == 0)
        return QStringLiteral("0") + separator + u'K';
    if (m < 1000)
        return WithSign(size, QString::number(m) + separator);
    double divisor;
    char prefix;
    if (m <= 999999ULL)
        divisor = 1e3, prefix = 'K';
    else if (m <= 999999999ULL)
        divisor = 1e6, prefix = 'M';
    else if (m <= 999999999999ULL)
        divisor = 1e9, prefix = 'G';
    else if (m <= 999999999999999ULL)
        divisor = 1e12, prefix = 'T';
    else
        divisor = 1e15, prefix = 'P';
    const float scaled = static_cast<float>(static_cast<double>(m) / divisor);
    return WithSign(size, FixedSizeText(scaled, decimals) + separator + QLatin1Char(prefix));
}

void SplitByteSize(std::int64_t size, std::int32_t& value, std::int32_t& power)
{
    if (size == 0) {
        value = 0;
        power = 0;
        return;
    }
    const std::uint64_t x = static_cast<std::uint64_t>(size);
    // Slightly above ln 1024 on purpose: an exact power of 1024 stays below.
    power = static_cast<std::int32_t>(std::log(static_cast<long double>(x)) / 6.93147182L);
    value = static_cast<std::int32_t>(static_cast<double>(x) / std::pow(1024.0, power));
}

QString InsertThousandSeparators(const QString& digits, const QString& separator)
{
    QString out = digits;
    const qsizetype n = digits.size();
    for (qsizetype group = 1; group <= 5 && n >= 3 * group + 1; ++group)
        out.insert(n - 3 * group, separator);
    return out;
}

QString IntToStrBlankPadded(std::int32_t value, std::int32_t width)
{
    const QString digits = QString::number(value);
    return digits.size() > width ? digits : u' ' + digits;
}

std::uint64_t SizeFieldBytes(const QString& text, int unitIndex)
{
    const double bytes = double(StrToInt(text)) * std::pow(1024.0, unitIndex);
    if (bytes <= 0)
        return 0;
    if (bytes >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(bytes);
}
