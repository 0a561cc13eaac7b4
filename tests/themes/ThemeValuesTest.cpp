#include "themes/ThemeValues.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/DpiScale.h"
#include "platform/Font.h"
#include "platform/RtlExceptions.h"

namespace {

// Sets the screen scale factor for one test and puts 1.0 back.
class ScaleFactor
{
public:
    explicit ScaleFactor(float value) { DpiScaleFactor = value; }
    ~ScaleFactor() { DpiScaleFactor = 1.0f; }
};

constexpr TColor kRed = 0x0000FF;

TFont MakeFont(const char* family, int size, TColor color)
{
    TFont font;
    font.Font = QFont(QString::fromLatin1(family), size);
    font.Color = color;
    return font;
}

} // namespace

TEST(ThemeValues, ParseThemeFont)
{
    struct Case
    {
        const char* text;
        const char* name;
        char sign;
        int size;
        int style;
        TColor color;
    };
    const Case cases[] = {
        {"(Arial, 9, 0x00, 0x000000)", "Arial", 0, 9, 0, 0},
        {"x = (Segoe UI!,12,0x01,0x123456) trailing", "Segoe UI!", 0, 12, 1, 0x563412},
        {"(Arial ,  +2, 0x05, 0x0000FF)", "Arial ", '+', 2, 5, 0xFF0000},
        {"(Arial, -3, 0x1FF, 0xFF0000)", "Arial", '-', 3, 0xFF, kRed},
        {"(, 9, 0x00, 0x000000)", "", 0, 9, 0, 0},
        // -1 keeps the font's colour; a colour that does not convert is red.
        {"(Arial, 9, 0x00, 0xFFFFFFFF)", "Arial", 0, 9, 0, -1},
        {"(Arial, 9, 0x00, 0xZZ)", "Arial", 0, 9, 0, kRed},
        {"(Arial, 9, 0x00, 0x)", "Arial", 0, 9, 0, kRed},
        {"(Arial, 9, 0x00, 0x1000000FF)", "Arial", 0, 9, 0, 0xFF0000},
        // A name with a hyphen, a dot or an underscore does not match.
        {"(Arial-Bold, 9, 0x00, 0x000000)", "Arial", 0, 10, 0, kRed},
        {"(Times.New, 9, 0x00, 0x000000)", "Arial", 0, 10, 0, kRed},
        {"(My_Font, 9, 0x00, 0x000000)", "Arial", 0, 10, 0, kRed},
        {"(Arial , 9, 0x00, 0x000000)", "Arial ", 0, 9, 0, 0},
        {"(Arial,9 ,0x00,0x000000)", "Arial", 0, 10, 0, kRed},
        {"", "Arial", 0, 10, 0, kRed},
    };
    for (const Case& c : cases) {
        const TThemeFont font = ParseThemeFont(QString::fromLatin1(c.text));
        EXPECT_EQ(font.Name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(font.SizeSign, c.sign) << c.text;
        EXPECT_EQ(font.Size, c.size) << c.text;
        EXPECT_EQ(font.Style, c.style) << c.text;
        EXPECT_EQ(font.Color, c.color) << c.text;
    }
}

TEST(ThemeValues, ParseThemeRectAndPair)
{
    struct RectCase
    {
        const char* text;
        TThemeRect value;
    };
    const RectCase rects[] = {
        {"(5, 6, 100, 20, 0x0000FF)", {5, 6, 100, 20, 0xFF0000}},
        {"(5,6,100,20,0xFFFFFFFF)", {5, 6, 100, 20, 0xFFFFFF}},
        {"(5, 6, 100, 20, 0xZZ)", {5, 6, 100, 20, kRed}},
        {"5, 6, 100, 20, 0x0000FF", {0, 0, 0, 0, 0}},
        {"(5, -6, 100, 20, 0x0000FF)", {0, 0, 0, 0, 0}},
    };
    for (const RectCase& c : rects) {
        const TThemeRect rect = ParseThemeRect(QString::fromLatin1(c.text));
        EXPECT_EQ(rect.Left, c.value.Left) << c.text;
        EXPECT_EQ(rect.Top, c.value.Top) << c.text;
        EXPECT_EQ(rect.Width, c.value.Width) << c.text;
        EXPECT_EQ(rect.Height, c.value.Height) << c.text;
        EXPECT_EQ(rect.Color, c.value.Color) << c.text;
    }

    struct PairCase
    {
        const char* text;
        int before;
        int after;
    };
    const PairCase pairs[] = {{"(3, 1)", 3, 1}, {"(3,1)", 3, 1}, {"3, 1", 0, 0}, {"trims (10,   0) end", 10, 0}};
    for (const PairCase& c : pairs) {
        const TThemePair pair = ParseThemePair(QString::fromLatin1(c.text));
        EXPECT_EQ(pair.Before, c.before) << c.text;
        EXPECT_EQ(pair.After, c.after) << c.text;
    }
}

// A group that matches but does not convert gives no partial value.
TEST(ThemeValues, GroupsThatDoNotConvertThrow)
{
    const char* fonts[] = {
        "(Arial, , 0x00, 0x000000)",       // empty size
        "(Arial, 9, 0x, 0x000000)",        // bare "0x" style
        "(Arial, 9, 0xZZ, 0x000000)",      // style with non-hexadecimal letters
        "(Arial, 4294967296, 0x00, 0x00)", // beyond 32 bits
    };
    for (const char* text : fonts)
        EXPECT_THROW(ParseThemeFont(QString::fromLatin1(text)), EConvertError) << text;
    EXPECT_THROW(ParseThemeRect(QStringLiteral("(, 6, 100, 20, 0x00)")), EConvertError);
    EXPECT_THROW(ParseThemeRect(QStringLiteral("(1, 2, 3, 99999999999, 0x00)")), EConvertError);
    EXPECT_THROW(ParseThemePair(QStringLiteral("(3, )")), EConvertError);
}

TEST(ThemeValues, ApplyThemeFontParts)
{
    struct Case
    {
        const char* value;
        int flags;
        const char* family;
        int size;
        TColor color;
    };
    const Case cases[] = {
        {"(Arial, +2, 0x00, 0x0000FF)", kThemeFontSize, "DejaVu Sans", 11, 0x123456},
        {"(Arial, -2, 0x00, 0x0000FF)", kThemeFontSize, "DejaVu Sans", 7, 0x123456},
        {"(Arial, 2, 0x00, 0x0000FF)", kThemeFontSize, "DejaVu Sans", 2, 0x123456},
        // A size of 0 or less is refused: the size stays.
        {"(Arial, -9, 0x00, 0x0000FF)", kThemeFontSize, "DejaVu Sans", 9, 0x123456},
        {"(Arial, 0, 0x00, 0x0000FF)", kThemeFontSize, "DejaVu Sans", 9, 0x123456},
        {"(Arial, 12, 0x00, 0x0000FF)", kThemeFontName, "Arial", 9, 0x123456},
        {"(, 12, 0x00, 0x0000FF)", kThemeFontName, "DejaVu Sans", 9, 0x123456},
        {"(Arial, 12, 0x00, 0x0000FF)", kThemeFontColor, "DejaVu Sans", 9, 0xFF0000},
        {"(Arial, 12, 0x00, 0xFFFFFFFF)", kThemeFontAll, "Arial", 12, 0x123456},
    };
    for (const Case& c : cases) {
        TFont font = MakeFont("DejaVu Sans", 9, 0x123456);
        ApplyThemeFont(font, ParseThemeFont(QString::fromLatin1(c.value)), c.flags, 1.0f);
        EXPECT_EQ(font.Font.family(), QString::fromLatin1(c.family)) << c.value;
        EXPECT_EQ(font.Font.pointSize(), c.size) << c.value;
        EXPECT_EQ(font.Color, c.color) << c.value;
    }
}

TEST(ThemeValues, ApplyThemeFontStyle)
{
    TFont font = MakeFont("DejaVu Sans", 9, 0);
    font.Font.setItalic(true);
    font.Font.setStrikeOut(true);
    ApplyThemeFont(font, ParseThemeFont(QStringLiteral("(Arial, 9, 0x05, 0x000000)")), kThemeFontStyle, 1.0f);
    EXPECT_TRUE(font.Font.bold());
    EXPECT_FALSE(font.Font.italic());
    EXPECT_TRUE(font.Font.underline());
    EXPECT_FALSE(font.Font.strikeOut());

    ApplyThemeFont(font, ParseThemeFont(QStringLiteral("(Arial, 9, 0x10, 0x000000)")), kThemeFontStyle, 1.0f);
    EXPECT_FALSE(font.Font.bold());
    EXPECT_FALSE(font.Font.italic());
    EXPECT_FALSE(font.Font.underline());
    EXPECT_FALSE(font.Font.strikeOut());
}

TEST(ThemeValues, ApplyThemeFontScalesDownOnlyWithFactorAndScreenScale)
{
    struct Case
    {
        float scale;
        float factor;
        int size;
    };
    const Case cases[] = {
        {1.0f, 0.9f, 10}, {1.25f, 0.9f, 9}, {1.5f, 0.9f, 9},  {1.75f, 0.9f, 8},
        {2.0f, 0.9f, 8},  {2.5f, 0.9f, 7},  {2.5f, 1.0f, 10},
    };
    for (const Case& c : cases) {
        ScaleFactor scale(c.scale);
        TFont font = MakeFont("DejaVu Sans", 20, 0);
        ApplyThemeFont(font, ParseThemeFont(QStringLiteral("(Arial, 10, 0x00, 0x000000)")), kThemeFontSize, c.factor);
        EXPECT_EQ(font.Font.pointSize(), c.size) << c.scale << " " << c.factor;
    }
}

TEST(ThemeValues, ApplyThemeRectScalesAndColours)
{
    ScaleFactor scale(1.5f);
    QWidget control;
    ApplyThemeRect(control, ParseThemeRect(QStringLiteral("(5, 3, 100, 21, 0x102030)")));
    EXPECT_EQ(control.geometry(), QRect(8, 5, 150, 32)); // 7.5 and 4.5 and 31.5 round away from zero
    EXPECT_EQ(control.palette().color(control.backgroundRole()), QColor(0x10, 0x20, 0x30));
    EXPECT_TRUE(control.autoFillBackground());
}

TEST(ThemeValues, FontReadsAndWritesWidgetsAndPainters)
{
    QWidget widget;
    const TFont font = MakeFont("DejaVu Sans", 13, 0x0000FF);
    font.ApplyTo(widget);
    const TFont back = TFont::FromWidget(widget);
    EXPECT_EQ(back.Font.pointSize(), 13);
    EXPECT_EQ(back.Color, 0x0000FF);
    EXPECT_EQ(widget.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(QColorToColor(ColorToQColor(0x7F123456)), 0x123456);
}
