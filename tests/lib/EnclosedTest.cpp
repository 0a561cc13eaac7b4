#include "lib/LibGenEnclosed.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

QString Unit(char16_t c)
{
    return QString(QChar(c));
}

} // namespace

TEST(Enclosed, IntToEnclosedNumber)
{
    struct Case
    {
        int number;
        int style;
        bool cap;
        QString text;
    };
    const Case cases[] = {
        {0, 0, false, Unit(0x24EA)},
        {7, 0, false, Unit(0x2466)},
        {20, 0, false, Unit(0x2473)},
        {21, 0, true, Unit(0x2473)},
        {21, 0, false, QStringLiteral("21")},
        {-3, 0, false, QStringLiteral("-3")}, // negative numbers lie outside
        {-3, 0, true, Unit(0x2473)},
        {1, 1, false, Unit(0x2474)},
        {20, 1, false, Unit(0x2487)},
        {0, 1, true, Unit(0x2487)},
        {0, 1, false, QStringLiteral("(0)")},
        {25, 1, false, QStringLiteral("(25)")},
        {-2, 1, false, QStringLiteral("(-2)")},
        {3, 2, false, Unit(0x248A)},
        {30, 2, false, QStringLiteral("30.")},
        {30, 2, true, Unit(0x249B)},
        {0, 3, false, Unit(0x24FF)},
        {1, 3, false, Unit(0x2776)},
        {10, 3, false, Unit(0x277F)},
        {11, 3, false, Unit(0x24EB)},
        {20, 3, false, Unit(0x24F4)},
        {21, 3, true, Unit(0x24F4)},
        {21, 3, false, QStringLiteral("21")},
        {1, 4, false, Unit(0x24F5)},
        {10, 4, false, Unit(0x24FE)},
        {0, 4, true, Unit(0x24FE)},
        {11, 4, true, Unit(0x24FE)},
        {0, 4, false, QStringLiteral("0")},
        {11, 4, false, QStringLiteral("11")},
        {5, 5, false, Unit(0x2784)},
        {0, 5, true, Unit(0x2789)},
        {11, 5, false, QStringLiteral("11")},
        {10, 6, false, Unit(0x2793)},
        {11, 6, true, Unit(0x2793)},
        {0, 6, false, QStringLiteral("0")},
        {5, 9, true, QStringLiteral("5")},
        {5, 9, false, QStringLiteral("5")},
        {5, -1, true, QStringLiteral("5")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntToEnclosedNumber(c.number, c.style, c.cap), c.text)
            << c.number << " style " << c.style << " cap " << c.cap;
    }
}

TEST(Enclosed, RatingToStars)
{
    const QString black(QChar(0x2605));
    const QString white(QChar(0x2606));
    EXPECT_EQ(RatingToStars(0), white.repeated(5));
    EXPECT_EQ(RatingToStars(2), black.repeated(2) + white.repeated(3));
    EXPECT_EQ(RatingToStars(5), black.repeated(5));
    EXPECT_EQ(RatingToStars(6), "");
    EXPECT_EQ(RatingToStars(-1), "");
}

TEST(Enclosed, HairSpacesAndLeftPadding)
{
    QString text = QStringLiteral("Tab");
    AppendHairSpaces(text, 3);
    EXPECT_EQ(text, QStringLiteral("Tab") + QString(3, QChar(0x200A)));
    for (int count : {0, -5, std::numeric_limits<int>::min()}) {
        QString same = QStringLiteral("Tab");
        AppendHairSpaces(same, count);
        EXPECT_EQ(same, "Tab") << count;
    }

    struct Case
    {
        const char* text;
        int width;
        char fill;
        const char* padded;
    };
    const Case cases[] = {
        {"101", 8, '0', "00000101"},
        {"101", 3, '0', "101"},
        {"101", 2, '0', "101"}, // never shortened
        {"101", -100, '0', "101"},
        {"", 2, ' ', "  "},
        {"", 0, ' ', ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PadLeft(QString::fromUtf8(c.text), c.width, QLatin1Char(c.fill)), QString::fromUtf8(c.padded))
            << c.text << " " << c.width;
    }
}
