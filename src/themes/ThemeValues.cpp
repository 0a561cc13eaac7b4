#include "themes/ThemeValues.h"

#include <cmath>
#include <memory>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QStringList>
#include <QWidget>

#include "platform/DpiScale.h"
#include "platform/Font.h"
#include "platform/RtlText.h"

namespace {

const QString kFontExpression =
    QStringLiteral(R"(\(([ 0-9A-Za-z!]*), *([+-]?)([0-9]*), *(0x[0-9A-Za-z]*), *(0x[0-9A-Za-z]*)\))");
const QString kRectExpression =
    QStringLiteral(R"(\(([0-9]*), *([0-9]*), *([0-9]*), *([0-9]*), *(0x[0-9A-Za-z]*)\))");
const QString kPairExpression = QStringLiteral(R"(\(([0-9]*), *([0-9]*)\))");

struct sCodeFree
{
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct sMatchDataFree
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// The first match of the expression anywhere in text: the whole match and
// its groups, or an empty list. The expressions are ASCII and compiled
// without UTF checks, so any 16-bit text is a valid subject.
QStringList MatchGroups(const QString& expression, const QString& text)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, sCodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.utf16()), static_cast<PCRE2_SIZE>(expression.size()),
                      0, &errorCode, &errorOffset, nullptr));
    // The expressions are constants of this unit.
    Q_ASSERT(code);
    if (!code)
        return {};
    std::unique_ptr<pcre2_match_data, sMatchDataFree> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const int count = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                  static_cast<PCRE2_SIZE>(text.size()), 0, 0, data.get(), nullptr);
    if (count <= 0)
        return {};
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    QStringList groups;
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const PCRE2_SIZE start = offsets[2 * i];
        const PCRE2_SIZE end = offsets[2 * i + 1];
        if (start == PCRE2_UNSET || end < start)
            groups.append(QString());
        else
            groups.append(text.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(end - start)));
    }
    return groups;
}

// Text 0xRRGGBB to the colour 0x00BBGGRR: the lowest 24 bits, red and blue
// exchanged.
TColor ExchangeRedBlue(std::int64_t value)
{
    const auto rgb = static_cast<std::uint32_t>(value) & 0xFFFFFF;
    return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
}

// Single-precision product, rounded half away from zero.
int ScaleRound(float value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

TThemeFont ParseThemeFont(const QString& text)
{
    const QStringList groups = MatchGroups(kFontExpression, text);
    TThemeFont font;
    if (groups.isEmpty()) {
        font.Name = QStringLiteral("Arial");
        font.SizeSign = 0;
        font.Size = 10;
        font.Style = 0;
        font.Color = ExchangeRedBlue(0xFF0000);
        return font;
    }
    font.Name = groups[1];
    font.SizeSign = groups[2].isEmpty() ? 0 : static_cast<char>(groups[2][0].toLatin1());
    font.Size = StrToIntVal(groups[3]);
    font.Style = static_cast<std::uint8_t>(StrToIntVal(groups[4]) & 0xFF);
    const std::int64_t color = StrToInt64Def(groups[5], 0xFF0000);
    font.Color = (color & 0xFFFFFFFF) == 0xFFFFFFFF ? -1 : ExchangeRedBlue(color);
    return font;
}

TThemeRect ParseThemeRect(const QString& text)
{
    const QStringList groups = MatchGroups(kRectExpression, text);
    TThemeRect rect;
    if (groups.isEmpty())
        return rect;
    rect.Left = StrToIntVal(groups[1]);
    rect.Top = StrToIntVal(groups[2]);
    rect.Width = StrToIntVal(groups[3]);
    rect.Height = StrToIntVal(groups[4]);
    rect.Color = ExchangeRedBlue(StrToInt64Def(groups[5], 0xFF0000));
    return rect;
}

TThemePair ParseThemePair(const QString& text)
{
    const QStringList groups = MatchGroups(kPairExpression, text);
    TThemePair pair;
    if (groups.isEmpty())
        return pair;
    pair.Before = StrToIntVal(groups[1]);
    pair.After = StrToIntVal(groups[2]);
    return pair;
}

void ApplyThemeFont(TFont& font, const TThemeFont& value, int flags, float factor)
{
    if ((flags & kThemeFontName) && !value.Name.isEmpty())
        font.Font.setFamily(value.Name);
    if (flags & kThemeFontSize) {
        const auto setSize = [&font](std::int64_t size) {
            if (size > 0 && size <= 0x7FFFFFFF)
                font.Font.setPointSize(static_cast<int>(size));
        };
        const std::int64_t current = font.Font.pointSize();
        if (value.SizeSign == '-')
            setSize(current - value.Size);
        else if (value.SizeSign == '+')
            setSize(current + value.Size);
        else
            setSize(value.Size);
        const float d = DpiScaleFactor;
        if (factor != 1.0f && d != 1.0f) {
            float k = 0.8f;
            if (d <= 1.25f)
                k = 1.0f;
            else if (d <= 1.5f)
                k = 0.95f;
            else if (d <= 1.75f)
                k = 0.9f;
            else if (d <= 2.0f)
                k = 0.85f;
            const float product = factor * static_cast<float>(font.Font.pointSize()) * k;
            setSize(ScaleRound(product));
        }
    }
    if ((flags & kThemeFontColor) && value.Color != -1)
        font.Color = value.Color;
    if (flags & kThemeFontStyle) {
        font.Font.setBold((value.Style & kThemeFontBold) != 0);
        font.Font.setItalic((value.Style & kThemeFontItalic) != 0);
        font.Font.setUnderline((value.Style & kThemeFontUnderline) != 0);
        font.Font.setStrikeOut((value.Style & kThemeFontStrikeOut) != 0);
    }
}

void ApplyThemeRect(QWidget& control, const TThemeRect& value)
{
    const float d = DpiScaleFactor;
    const int left = ScaleRound(d * static_cast<float>(value.Left));
    const int top = ScaleRound(d * static_cast<float>(value.Top));
    const int width = ScaleRound(d * static_cast<float>(value.Width));
    const int height = ScaleRound(d * static_cast<float>(value.Height));
    control.move(left, top);
    control.resize(width, height);
    QPalette palette = control.palette();
    palette.setColor(control.backgroundRole(), ColorToQColor(value.Color));
    control.setPalette(palette);
    control.setAutoFillBackground(true);
}
