#include "lib/LibGenEnclosed.h"

namespace {

QString OneCharacter(char16_t unit)
{
    return QString(QChar(unit));
}

// Style's character of number, or 0 when number lies outside its range.
char16_t EnclosedCharacter(std::int32_t number, std::int32_t style)
{
    switch (style) {
    case 0:
        if (number == 0)
            return 0x24EA;
        return number >= 1 && number <= 20 ? char16_t(0x245F + number) : 0;
    case 1:
        return number >= 1 && number <= 20 ? char16_t(0x2473 + number) : 0;
    case 2:
        return number >= 1 && number <= 20 ? char16_t(0x2487 + number) : 0;
    case 3:
        if (number == 0)
            return 0x24FF;
        if (number >= 1 && number <= 10)
            return char16_t(0x2775 + number);
        return number >= 11 && number <= 20 ? char16_t(0x24E0 + number) : 0;
    case 4:
        return number >= 1 && number <= 10 ? char16_t(0x24F4 + number) : 0;
    case 5:
        return number >= 1 && number <= 10 ? char16_t(0x277F + number) : 0;
    case 6:
        return number >= 1 && number <= 10 ? char16_t(0x2789 + number) : 0;
    default:
        return 0;
    }
}

} // namespace

QString IntToEnclosedNumber(std::int32_t number, std::int32_t style, bool cap)
{
    static constexpr char16_t kLast[7] = {0x2473, 0x2487, 0x249B, 0x24F4, 0x24FE, 0x2789, 0x2793};
    const char16_t unit = EnclosedCharacter(number, style);
    if (unit != 0)
        return OneCharacter(unit);
    const bool knownStyle = style >= 0 && style <= 6;
    if (cap && knownStyle)
        return OneCharacter(kLast[style]);
    const QString digits = QString::number(number);
    if (style == 1)
        return u'(' + digits + u')';
    if (style == 2)
        return digits + u'.';
    return digits;
}

QString RatingToStars(std::int32_t rating)
{
    if (rating < 0 || rating > 5)
        return QString();
    return QString(rating, QChar(0x2605)) + QString(5 - rating, QChar(0x2606));
}

void AppendHairSpaces(QString& text, std::int32_t count)
{
    if (count > 0)
        text += QString(count, QChar(0x200A));
}

QString PadLeft(const QString& text, std::int32_t width, QChar fill)
{
    if (width <= text.size())
        return text;
    return QString(width - text.size(), fill) + text;
}
