#include "lib/LibGenSizeTexts.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/FormatSettings.h"

namespace {

// Fixes the decimal separator for the test and gives the user's back after.
class SizeTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetFormatSettings();
        TFormatSettings fixed;
        fixed.DecimalSeparator = QStringLiteral(".");
        SetFormatSettings(fixed);
    }
    void TearDown() override { SetFormatSettings(saved); }

    TFormatSettings saved;
};

struct SizeCase
{
    std::int64_t size;
    int decimals;
    const char* text;
};

} // namespace

TEST_F(SizeTexts, PowersOf1024)
{
    const SizeCase cases[] = {
        {0, 2, "0 K"},
        {1, 2, "1 "},
        {1023, 2, "1023 "},
        {1024, 2, "1.00 K"},
        {1536, 2, "1.50 K"},
        {1152, 2, "1.13 K"},            // 1.125 rounds half up
        {1048575, 2, "1024.00 K"},      // rounding; still the K row
        {1048576, 2, "1.00 M"},
        {1073741823, 2, "1024.00 M"},   // the float rounding of the count
        {1073741824, 2, "1.00 G"},
        {-1536, 2, "-1.50 K"},
        {-1, 2, "-1 "},
        {std::int64_t(1) << 40, 2, "1.00 T"},
        {std::int64_t(1) << 50, 2, "1.00 P"},
        {1600, 0, "2 K"},
        {1600, 1, "1.6 K"},
        {1600, 4, "1.5625 K"},
        {1234567890, 6, "1.149781 G"}, // seven significant digits at most
        {1234567890, 9, "1.149781000 G"},
        {std::numeric_limits<std::int64_t>::max(), 2, "8192.00 P"},
        {std::numeric_limits<std::int64_t>::min(), 2, "-8192.00 P"},
        {1536, -3, "2 K"}, // negative decimals read as none
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(ByteSizeToStr(c.size, c.decimals, QStringLiteral(" ")), QString::fromUtf8(c.text)) << c.size;
}

TEST_F(SizeTexts, PowersOf1000)
{
    const SizeCase cases[] = {
        {0, 2, "0 K"},
        {999, 2, "999 "},
        {1000, 2, "1.00 K"},
        {1500, 2, "1.50 K"},
        {999999, 2, "1000.00 K"},
        {1000000, 2, "1.00 M"},
        {999999999999LL, 2, "1000.00 G"},
        {1000000000000LL, 2, "1.00 T"},
        {1000000000000000LL, 2, "1.00 P"},
        {-1500, 2, "-1.50 K"},
        {-999, 2, "-999 "},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(ByteSizeToStr1000(c.size, c.decimals, QStringLiteral(" ")), QString::fromUtf8(c.text)) << c.size;
}

TEST_F(SizeTexts, SeparatorsComeFromTheCallerAndTheSettings)
{
    EXPECT_EQ(ByteSizeToStr(1536, 2, QString()), "1.50K");
    EXPECT_EQ(ByteSizeToStr(0, 2, QStringLiteral("  ")), "0  K");
    TFormatSettings comma;
    comma.DecimalSeparator = QStringLiteral(",");
    SetFormatSettings(comma);
    EXPECT_EQ(ByteSizeToStr(1536, 2, QStringLiteral(" ")), "1,50 K");
    EXPECT_EQ(ByteSizeToStr1000(1500, 1, QStringLiteral(" ")), "1,5 K");
}

TEST(SplitByteSize, WholeValueAndPowerOf1024)
{
    struct Case
    {
        std::int64_t size;
        int value;
        int power;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {1023, 1023, 0},
        {1024, 1024, 0},
        {1025, 1, 1},
        {1048576, 1024, 1},
        {1048577, 1, 2},
        {5242880, 5, 2},
        {1073741824, 1024, 2},
        {std::int64_t(1) << 40, 1024, 3},
        {-1, 16, 6}, // read as unsigned: 2^64 - 1, which a double rounds up
    };
    for (const Case& c : cases) {
        int value = -7, power = -7;
        SplitByteSize(c.size, value, power);
        EXPECT_EQ(value, c.value) << c.size;
        EXPECT_EQ(power, c.power) << c.size;
    }
}

TEST(InsertThousandSeparators, GroupsOfThreeAtMostFiveTimes)
{
    struct Case
    {
        const char* digits;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"999", "999"},
        {"1234", "1.234"},
        {"123456", "123.456"},
        {"1234567", "1.234.567"},
        {"123456789012345678", "123.456.789.012.345.678"},
        {"1234567890123456789", "1234.567.890.123.456.789"},
        {"-123", "-.123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertThousandSeparators(QString::fromUtf8(c.digits), QStringLiteral(".")),
                  QString::fromUtf8(c.text));
    EXPECT_EQ(InsertThousandSeparators(QStringLiteral("1234567"), QStringLiteral("\u202F")), "1\u202F234\u202F567");
}

TEST(IntToStrBlankPadded, OneBlankWhileTheTextFitsTheWidth)
{
    EXPECT_EQ(IntToStrBlankPadded(7, 2), QStringLiteral(" 7"));
    EXPECT_EQ(IntToStrBlankPadded(12, 2), QStringLiteral(" 12"));
    EXPECT_EQ(IntToStrBlankPadded(123, 2), QStringLiteral("123"));
    EXPECT_EQ(IntToStrBlankPadded(-5, 1), QStringLiteral("-5"));
    EXPECT_EQ(IntToStrBlankPadded(-5, 2), QStringLiteral(" -5"));
}
