#include "platform/RtlText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/RtlExceptions.h"

std::int32_t StrToInt(const QString& text)
{
    const auto fail = [&text]() {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        throw fail();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw fail();
        value = value * 10 + (c - u'0');
        if (value > 2147483648LL)
            throw fail();
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        throw fail();
    return static_cast<std::int32_t>(value);
}

namespace {

// Reads text as StrToIntVal does, for a signed integer of the given width
// (32 or 64 bits); false when the text is not such a number.
bool ReadRtlInteger(const QString& text, int bits, std::int64_t& value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        return false;
    // Hexadecimal may fill every bit; decimal stops at the signed limit.
    const std::uint64_t limit = hex ? (bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1)
                                    : (std::uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
    const unsigned base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        if (magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    // Two's complement of the width: hexadecimal values with the top bit set
    // are negative, and a sign negates the result.
    std::uint64_t bitsValue = negative ? ~magnitude + 1 : magnitude;
    if (bits == 32)
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bitsValue));
    else
        value = static_cast<std::int64_t>(bitsValue);
    return true;
}

} // namespace

std::int32_t StrToIntVal(const QString& text)
{
    std::int64_t value = 0;
    if (!ReadRtlInteger(text, 32, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<std::int32_t>(value);
}

std::int64_t StrToInt64(const QString& text)
{
    std::int64_t value = 0;
    if (!ReadRtlInteger(text, 64, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

std::int64_t StrToInt64Def(const QString& text, std::int64_t def)
{
    std::int64_t value = 0;
    return ReadRtlInteger(text, 64, value) ? value : def;
}

QString FormatIntegers(const QString& format, std::initializer_list<std::int64_t> args)
{
    const auto invalid = [&format]() {
        return EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument list").arg(format));
    };
    QString out;
    auto next = args.begin();
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i++];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i < n && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        bool left = false;
        if (i < n && format[i] == u'-') {
            left = true;
            ++i;
        }
        // Widths beyond any sensible text are refused rather than allocated.
        const auto readNumber = [&](int& number) {
            number = 0;
            while (i < n && format[i].unicode() >= u'0' && format[i].unicode() <= u'9') {
                number = number * 10 + (format[i].unicode() - u'0');
                if (number > 1024)
                    throw invalid();
                ++i;
            }
        };
        int width = 0;
        readNumber(width);
        int minDigits = 0;
        if (i < n && format[i] == u'.') {
            ++i;
            readNumber(minDigits);
        }
        if (i >= n || (format[i] != u'd' && format[i] != u'D'))
            throw invalid();
        ++i;
        if (next == args.end())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
        const std::int64_t value = *next++;
        // The magnitude as unsigned, so the most negative value has its digits.
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                                  : static_cast<std::uint64_t>(value);
        QString digits = QString::number(magnitude);
        if (digits.size() < minDigits)
            digits.prepend(QString(minDigits - digits.size(), u'0'));
        if (value < 0)
            digits.prepend(u'-');
        if (digits.size() < width) {
            const QString fill(width - digits.size(), u' ');
            digits = left ? digits + fill : fill + digits;
        }
        out += digits;
    }
    return out;
}

QString FloatToStrFixed(double value, int precision, int digits, const QString& decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    constexpr int kSignificant = 18;
    precision = std::clamp(precision, 1, kSignificant);
    digits = std::clamp(digits, 0, kSignificant);

    // "d.ddddddddddddddddde+XX": 18 significant digits and the exponent.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
    std::string mantissa(1, buffer[0]);
    mantissa.append(buffer + 2, kSignificant - 1);
    int intDigits = std::atoi(std::strchr(buffer, 'e') + 1) + 1; // digits left of the point

    const int keep = std::min(precision, intDigits + digits);
    std::string kept;
    if (keep >= 0) {
        kept = mantissa.substr(0, static_cast<std::size_t>(keep));
        if (keep < kSignificant && mantissa[static_cast<std::size_t>(keep)] >= '5') {
            int k = keep - 1;
            while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9')
                kept[static_cast<std::size_t>(k--)] = '0';
            if (k >= 0) {
                ++kept[static_cast<std::size_t>(k)];
            } else {
                kept.insert(kept.begin(), '1');
                ++intDigits;
            }
        }
    }
    // Digit p of the result has the weight 10^(intDigits - 1 - p).
    const auto digitAt = [&kept](int p) {
        return p >= 0 && p < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(p)] : '0';
    };

    QString out;
    if (value < 0 && kept.find_first_not_of('0') != std::string::npos)
        out += u'-';
    if (intDigits <= 0) {
        out += u'0';
    } else {
        for (int p = 0; p < intDigits; ++p)
            out += QLatin1Char(digitAt(p));
    }
    if (digits > 0) {
        out += decimalSeparator;
        for (int p = intDigits; p < intDigits + digits; ++p)
            out += QLatin1Char(digitAt(p));
    }
    return out;
}

QString Trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    return text.mid(begin, end - begin);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = units[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start));
        ++i;
        if (c == u'\r' && i < size && units[i] == u'\n')
            ++i;
        start = i;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}
