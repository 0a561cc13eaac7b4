#include "lib/LibClassPackedDate.h"

#include <gtest/gtest.h>

#include "common/TimeFixtures.h"
#include "platform/RtlExceptions.h"

namespace {

enum class eParse { Ok, Invalid, Convert };

struct ParseCase
{
    const char* text;
    int format;
    eParse result;
    int year = 0, month = 0, day = 0;
};

} // namespace

TEST(PackedDate, PackingOrdersAndBounds)
{
    EXPECT_EQ(TPackedDate::MinDate().Value, 0x0021);
    EXPECT_EQ(TPackedDate::MaxDate().Value, 0xFF9F);
    EXPECT_EQ(TPackedDate::Pack(1970, 1, 1), 0x0021u);
    EXPECT_EQ(TPackedDate::Pack(2097, 12, 31), 0xFF9Fu);
    EXPECT_EQ(TPackedDate::Pack(2098, 1, 1), 0x0021u); // modulo 2^16, unchecked
    EXPECT_LT(TPackedDate::Pack(2020, 12, 31), TPackedDate::Pack(2021, 1, 1));
    EXPECT_LT(TPackedDate::Pack(2020, 1, 31), TPackedDate::Pack(2020, 2, 1));

    TPackedDate d;
    d.Set(2020, 6, 15);
    TPackedDate later;
    later.Set(2021, 1, 1);
    TPackedDate x = d;
    x.SetMax(later);
    EXPECT_EQ(x.Value, later.Value);
    x.SetMin(d);
    EXPECT_EQ(x.Value, d.Value);
    x.SetMin(later); // keeps the earlier
    EXPECT_EQ(x.Value, d.Value);
}

TEST(PackedDate, ParseChecksSeparatorsRangesAndNumbers)
{
    const ParseCase cases[] = {
        {"29/02/2000", 0, eParse::Ok, 2000, 2, 29},
        {"31/12/2097", 0, eParse::Ok, 2097, 12, 31},
        {"01/01/1970", 0, eParse::Ok, 1970, 1, 1},
        {"2020/03/09", 1, eParse::Ok, 2020, 3, 9},
        {"03/09/2020", 2, eParse::Ok, 2020, 3, 9},
        {"09/03/2020 and more", 0, eParse::Ok, 2020, 3, 9}, // past position 10 is ignored
        {"29/02/2001", 0, eParse::Invalid},
        {"29/02/1900", 0, eParse::Invalid}, // out of range anyway
        {"29/02/2100", 0, eParse::Invalid},
        {"31/04/2020", 0, eParse::Invalid},
        {"33/01/2024", 0, eParse::Invalid},
        {"32/01/2020", 0, eParse::Invalid},
        {"01/13/2020", 0, eParse::Invalid},
        {"00/01/2020", 0, eParse::Invalid},
        {"01/00/2020", 0, eParse::Invalid},
        {"31/12/1969", 0, eParse::Invalid},
        {"01/01/2098", 0, eParse::Invalid},
        {"1/2/2020", 0, eParse::Invalid},
        {"1/2/2020", 1, eParse::Invalid},
        {"1/2/2020", 2, eParse::Invalid},
        {"2020-01-02", 1, eParse::Invalid},
        {"01/02", 0, eParse::Invalid},
        {"", 0, eParse::Invalid},
        {"01/01/2020", 3, eParse::Invalid},
        {"01/01/2020", -1, eParse::Invalid},
        {"xx/01/2020", 0, eParse::Convert},
        {"01/01/20x0", 0, eParse::Convert},
        {"01/01/", 0, eParse::Convert},          // the year cut to nothing
        {"xx/13/2020", 0, eParse::Convert},      // conversion comes before the range checks
        {" 1/01/2020", 0, eParse::Convert},
        {"01/01/197", 0, eParse::Invalid},        // cut short: year 197
    };
    for (const ParseCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
        switch (c.result) {
        case eParse::Ok:
            EXPECT_EQ(TPackedDate::Parse(text, c.format), TPackedDate::Pack(c.year, c.month, c.day));
            break;
        case eParse::Invalid:
            try {
                TPackedDate::Parse(text, c.format);
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError&) {
                ADD_FAILURE() << "conversion error instead of the date error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, "Invalid date format");
            }
            break;
        case eParse::Convert:
            EXPECT_THROW(TPackedDate::Parse(text, c.format), EConvertError);
            break;
        }
    }
}

TEST(PackedDate, FromStrStoresNothingOnFailure)
{
    TPackedDate d;
    d.FromStr(QStringLiteral("14/07/2019"), 0);
    EXPECT_EQ(d.Value, TPackedDate::Pack(2019, 7, 14));
    EXPECT_THROW(d.FromStr(QStringLiteral("31/06/2019"), 0), Exception);
    EXPECT_THROW(d.FromStr(QStringLiteral("ab/06/2019"), 0), EConvertError);
    EXPECT_EQ(d.Value, TPackedDate::Pack(2019, 7, 14));
}

TEST(PackedDate, ToStrInTheThreeFormats)
{
    struct Case
    {
        std::uint16_t value;
        int format;
        const char* text;
    };
    const Case cases[] = {
        {0x0021, 0, "01/01/1970"}, {0x0021, 1, "1970/01/01"}, {0x0021, 2, "01/01/1970"}, {0x0021, 3, ""},
        {0x0021, -1, ""},
        {std::uint16_t(TPackedDate::Pack(2024, 3, 9)), 0, "09/03/2024"},
        {std::uint16_t(TPackedDate::Pack(2024, 3, 9)), 1, "2024/03/09"},
        {std::uint16_t(TPackedDate::Pack(2024, 3, 9)), 2, "03/09/2024"},
        {0x0000, 1, "1970/00/00"}, // the fields as stored, unchecked
    };
    for (const Case& c : cases) {
        const TPackedDate d(c.value);
        EXPECT_EQ(d.ToStr(c.format), QString::fromUtf8(c.text)) << c.value << " " << c.format;
        // What ToStr writes, Parse reads back.
        if (c.format >= 0 && c.format <= 2 && c.value != 0) {
            EXPECT_EQ(TPackedDate::Parse(d.ToStr(c.format), c.format), c.value);
        }
    }
}

TEST(PackedDate, DiffDays)
{
    struct Case
    {
        int y1, m1, d1, y2, m2, d2;
        std::int64_t days;
    };
    const Case cases[] = {
        {2020, 3, 1, 2020, 2, 1, 29},
        {2020, 2, 1, 2020, 3, 1, -29},
        {2021, 3, 1, 2021, 2, 1, 28},
        {2097, 12, 31, 1970, 1, 1, 46751},
        {2000, 1, 1, 2000, 1, 1, 0},
    };
    for (const Case& c : cases) {
        TPackedDate a, b;
        a.Set(c.y1, c.m1, c.d1);
        b.Set(c.y2, c.m2, c.d2);
        EXPECT_EQ(a.DiffDays(b), c.days);
    }
    // A value that is no date has no day to count from.
    TPackedDate invalid(0x0000), valid(0x0021);
    EXPECT_EQ(invalid.DiffDays(valid), 0);
    EXPECT_EQ(valid.DiffDays(invalid), 0);
}

TEST(PackedDate, DateTimeAndFileTimeConversions)
{
    TPackedDate d;
    d.Set(2000, 1, 1);
    EXPECT_DOUBLE_EQ(d.ToDateTime(), 36526.0);
    EXPECT_THROW(TPackedDate(0x0000).ToDateTime(), EConvertError);
    EXPECT_THROW(TPackedDate(std::uint16_t(TPackedDate::Pack(2021, 2, 29))).ToDateTime(), EConvertError);

    TPackedDate e;
    e.FromDateTime(36526.75); // the time of day is dropped
    EXPECT_EQ(e.Value, d.Value);
    e.FromDateTime(-1.25); // 1899-12-29 06:00, the year kept modulo 128
    EXPECT_EQ(e.Value, TPackedDate::Pack(1899, 12, 29));
    EXPECT_THROW(e.FromDateTime(1e12), EConvertError);

    TPackedDate f;
    f.FromFileTime(testutil::FileTimeOf(2019, 7, 14, 23, 59, 59)); // no time-zone conversion
    EXPECT_EQ(f.Value, TPackedDate::Pack(2019, 7, 14));
    f.FromFileTime(UInt64ToFileTime(0x8000000000000000ULL)); // beyond the system's range: unchanged
    EXPECT_EQ(f.Value, TPackedDate::Pack(2019, 7, 14));
}

TEST(PackedDate, UnixSeconds)
{
    EXPECT_EQ(UnixTimeToStr(0, 1, true), "1970/01/01 00:00:00");
    EXPECT_EQ(UnixTimeToStr(0, 3, true), " 00:00:00");
    EXPECT_EQ(UnixTimeToStr(0, 3, false), "");
    EXPECT_EQ(UnixTimeToStr(1563148150, 0, true), "14/07/2019 23:49:10");
    EXPECT_EQ(UnixTimeToStr(1563148150, 2, false), "07/14/2019");
    EXPECT_EQ(UnixTimeToStr(0xFFFFFFFFu, 1, true), "2106/02/07 06:28:15");

    struct Case
    {
        int year, month, day, hour, minute, second;
        std::uint32_t seconds;
    };
    const Case cases[] = {
        {1969, 12, 31, 23, 59, 59, 0},
        {1970, 1, 1, 0, 0, 0, 0},
        {1970, 1, 1, 0, 0, 1, 1},
        {2019, 7, 14, 23, 49, 10, 1563148150},
        {2106, 2, 7, 6, 28, 15, 0xFFFFFFFFu},
        {2106, 2, 7, 6, 28, 16, 0}, // only the low 32 bits
    };
    for (const Case& c : cases) {
        const FILETIME ft = testutil::FileTimeOf(c.year, c.month, c.day, c.hour, c.minute, c.second);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(ft, st));
        EXPECT_EQ(SystemTimeToUnixTime(st), c.seconds) << c.year;
        EXPECT_EQ(FileTimeToUnixTime(ft), c.seconds) << c.year;
    }
    SYSTEMTIME bad;
    bad.wYear = 2020;
    bad.wMonth = 2;
    bad.wDay = 30;
    EXPECT_EQ(SystemTimeToUnixTime(bad), 0u);
}
