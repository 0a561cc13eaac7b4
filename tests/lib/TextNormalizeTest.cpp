#include "lib/LibGenTextNormalize.h"

#include <gtest/gtest.h>

TEST(TextNormalize, FoldAccentFollowsTheTable)
{
    struct Case
    {
        char16_t in;
        char16_t out;
    };
    const Case cases[] = {
        {0x00C0, u'A'}, {0x00C5, u'A'}, {0x0104, u'A'}, {0x00E5, u'a'}, {0x00C7, u'C'}, {0x010D, u'c'},
        {0x00D0, u'D'}, {0x0111, u'd'}, {0x00CB, u'E'}, {0x011B, u'e'}, {0x0122, u'G'}, {0x0127, u'h'},
        {0x0130, u'I'}, {0x0131, u'i'}, {0x0134, u'J'}, {0x0137, u'k'}, {0x0141, u'L'}, {0x0142, u'l'},
        {0x00D1, u'N'}, {0x0149, u'n'}, {0x014B, u'n'}, {0x0150, u'O'}, {0x00F6, u'o'}, {0x0158, u'R'},
        {0x0160, u'S'}, {0x015F, u's'}, {0x0166, u'T'}, {0x016F, u'u'}, {0x0172, u'U'}, {0x0174, u'W'},
        {0x0178, u'Y'}, {0x00FF, u'y'}, {0x017D, u'Z'}, {0x017E, u'z'},
        // unchanged inside the range
        {0x00C6, 0x00C6}, {0x00D7, 0x00D7}, {0x00D8, 0x00D8}, {0x00DE, 0x00DE}, {0x00DF, 0x00DF},
        {0x00E6, 0x00E6}, {0x00F0, 0x00F0}, {0x00F7, 0x00F7}, {0x00F8, 0x00F8}, {0x00FE, 0x00FE},
        {0x0132, 0x0132}, {0x0133, 0x0133}, {0x0138, 0x0138}, {0x0152, 0x0152}, {0x0153, 0x0153},
        // and around it
        {u'A', u'A'}, {0x00BF, 0x00BF}, {0x017F, 0x017F}, {0x1EA0, 0x1EA0}, {0xD83D, 0xD83D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldAccent(QChar(c.in)).unicode(), c.out) << std::hex << int(c.in);
}

TEST(TextNormalize, NormalizeStringAppliesEachFlag)
{
    struct Case
    {
        const char16_t* in;
        int flags;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"Élan Vital", 5, u"élanvital"},
        {u"Élan Vital", 7, u"elanvital"},
        {u"Ærø Şelale", 2, u"Ærø Selale"},
        {u"A\tB C\u00A0D", 1, u"A\tBC\u00A0D"}, // only U+0020 goes
        {u"ÀB C", 0, u"ÀB C"},
        {u"", 7, u""},
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf16(c.in);
        EXPECT_EQ(NormalizeString(in, c.flags), QString::fromUtf16(c.out)) << in.toStdString() << " " << c.flags;
        EXPECT_EQ(in, QString::fromUtf16(c.in)); // argument untouched
    }
}

TEST(TextNormalize, EqualWithinDistance)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int maxEdits;
        bool equal;
    };
    const Case cases[] = {
        {u"ABC", u"abc", 0, true},   // ASCII case ignored with no edits
        {u"É", u"é", 0, false},      // but only ASCII
        {u"abc", u"abd", 1, true},
        {u"abc", u"ABC", 1, false},  // case counts once edits are allowed
        {u"abc", u"ABC", 3, true},
        {u"abc", u"abcde", 1, false}, // ruled out by the lengths alone
        {u"abc", u"abcd", 1, true},
        {u"", u"", 0, true},
        {u"abc", u"abc", -1, false},
        {u"", u"", -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualWithinDistance(QString::fromUtf16(c.a), QString::fromUtf16(c.b), c.maxEdits), c.equal)
            << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString() << " "
            << c.maxEdits;
    }
}

TEST(TextNormalize, LevenshteinDistance)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        unsigned distance;
    };
    const Case cases[] = {
        {u"", u"", 0},         {u"", u"abcd", 4},        {u"abc", u"", 3},
        {u"flaw", u"lawn", 2}, {u"kitten", u"sitting", 3}, {u"abc", u"abc", 0},
        {u"😀", u"x", 2}, // a surrogate pair is two units
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        EXPECT_EQ(LevenshteinDistance(a.constData(), int(a.size()), b.constData(), int(b.size())), c.distance)
            << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(LevenshteinDistance(b.constData(), int(b.size()), a.constData(), int(a.size())), c.distance);
    }
}
