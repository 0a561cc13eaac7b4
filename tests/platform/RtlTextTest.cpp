#include "platform/RtlText.h"

#include <initializer_list>
#include <limits>

#include <gtest/gtest.h>

#include "platform/FormatSettings.h"
#include "platform/RtlExceptions.h"

TEST(RtlText, StrToInt)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"0", true, 0},           {"07", true, 7},          {"-12", true, -12},
        {"+5", true, 5},          {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},           {"-", false, 0},          {"1a", false, 0},
        {" 1", false, 0},         {"1 ", false, 0},         {"0x10", false, 0},
        {"\xd9\xa3", false, 0}, // an Arabic-Indic digit is not a decimal digit here
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(StrToInt(text), c.value) << c.text;
        } else {
            try {
                StrToInt(text);
                ADD_FAILURE() << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message, "'" + text + "' is not a valid integer value");
                EXPECT_STREQ(e.what(), ("'" + text + "' is not a valid integer value").toUtf8().constData());
            }
        }
    }
}

TEST(RtlText, FormatIntegers)
{
    struct Case
    {
        const char* format;
        std::initializer_list<std::int64_t> args;
        const char* text;
    };
    const Case cases[] = {
        {"%d", {42}, "42"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%.1d", {1234}, "1234"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%6.3d", {7}, "   007"},
        {"%D", {3}, "3"},
        {"100%%", {}, "100%"},
        {"%d%%", {50}, "50%"},
        {"no directive", {1, 2}, "no directive"},
        {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        {"%d:%d", {1, 2, 3}, "1:2"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatIntegers(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text)) << c.format;

    const Case refused[] = {
        {"%d:%d", {1}, ""},    // an argument missing
        {"%d", {}, ""},
        {"%s", {1}, ""},       // not an integer directive
        {"%", {1}, ""},        // cut short
        {"%.", {1}, ""},
        {"%0:d", {1}, ""},     // argument indexes are not supported
        {"%*d", {1, 2}, ""},
        {"%99999999d", {1}, ""}, // a width beyond any text
    };
    for (const Case& c : refused)
        EXPECT_THROW(FormatIntegers(QString::fromUtf8(c.format), c.args), EConvertError) << c.format;
}

TEST(RtlText, FloatToStrFixed)
{
    struct Case
    {
        double value;
        int precision;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {0.0, 7, 2, "0.00"},
        {1.0, 7, 2, "1.00"},
        {1.125, 7, 2, "1.13"},        // half away from zero
        {1.115, 7, 2, "1.11"},        // 1.11499999999999999 as a double
        {-1.125, 7, 2, "-1.13"},
        {1023.9990234375, 7, 2, "1024.00"},
        {9.995, 7, 2, "9.99"},        // 9.99499999999999922
        {9.9951, 7, 2, "10.00"},      // carry into a new digit
        {0.5, 7, 0, "1"},
        {0.4, 7, 0, "0"},
        {0.005, 7, 2, "0.01"},        // 0.005000000000000000104
        {0.0004, 7, 2, "0.00"},
        {-0.0004, 7, 2, "0.00"},      // no sign on a zero
        {0.0123456789, 7, 10, "0.0123456800"}, // seven significant digits
        {123.456789, 7, 6, "123.456800"},
        {123.456789, 3, 2, "123.00"},
        {123456789.0, 7, 2, "123456800.00"}, // integer part past the precision
        {1.5, 7, -2, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrFixed(c.value, c.precision, c.digits, QStringLiteral(".")), QString::fromUtf8(c.text))
            << c.value << " " << c.precision << " " << c.digits;
    EXPECT_EQ(FloatToStrFixed(1.5, 7, 2, QStringLiteral(",")), "1,50");
}

TEST(FormatSettings, ComeFromALocaleAndCanBeReplaced)
{
    const TFormatSettings german = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.DecimalSeparator, ",");
    EXPECT_EQ(german.ThousandSeparator, ".");
    const TFormatSettings english = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(english.DecimalSeparator, ".");
    EXPECT_EQ(english.ThousandSeparator, ",");

    const TFormatSettings saved = GetFormatSettings();
    SetFormatSettings(german);
    EXPECT_EQ(GetFormatSettings().DecimalSeparator, ",");
    SetFormatSettings(saved);
    EXPECT_EQ(GetFormatSettings().DecimalSeparator, saved.DecimalSeparator);
}

TEST(RtlText, StrToIntValAndInt64Def)
{
    struct Case
    {
        const char* text;
        bool ok32;
        std::int32_t value32;
        bool ok64;
        std::int64_t value64;
    };
    const Case cases[] = {
        {"  42", true, 42, true, 42},
        {" -7", true, -7, true, -7},
        {"+0x1F", true, 31, true, 31},
        {"$ff", true, 255, true, 255},
        {"0X0a", true, 10, true, 10},
        {"-$10", true, -16, true, -16},
        {"0xFFFFFFFF", true, -1, true, 0xFFFFFFFFLL},
        {"0x80000000", true, -2147483647 - 1, true, 0x80000000LL},
        {"0x100000000", false, 0, true, 0x100000000LL},
        {"2147483647", true, 2147483647, true, 2147483647},
        {"-2147483648", true, -2147483647 - 1, true, -2147483648LL},
        {"2147483648", false, 0, true, 2147483648LL},
        {"9223372036854775807", false, 0, true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", false, 0, true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0, false, 0},
        {"0xFFFFFFFFFFFFFFFF", false, 0, true, -1},
        {"0x1FFFFFFFFFFFFFFFF", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"   ", false, 0, false, 0},
        {"0x", false, 0, false, 0},
        {"$", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"0xZZ", false, 0, false, 0},
        {"12 ", false, 0, false, 0},
        {"1a", false, 0, false, 0},
        {"\t5", false, 0, false, 0},
        {"0x 5", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.ok32) {
            EXPECT_EQ(StrToIntVal(text), c.value32) << c.text;
        } else {
            try {
                StrToIntVal(text);
                ADD_FAILURE() << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message, "'" + text + "' is not a valid integer value");
            }
        }
        EXPECT_EQ(StrToInt64Def(text, 12345), c.ok64 ? c.value64 : 12345) << c.text;
    }
}
