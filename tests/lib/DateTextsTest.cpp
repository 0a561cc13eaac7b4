#include "lib/LibGenDateTexts.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "common/TimeFixtures.h"
#include "platform/RtlExceptions.h"

namespace {

// Runs the test in a fixed time zone: Central European time, with its summer
// time, so that both offsets are seen.
class LocalTimes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        hadZone = tz != nullptr;
        if (hadZone)
            savedZone = tz;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    bool hadZone = false;
    std::string savedZone;
};

} // namespace

TEST(DurationTexts, SplitIntoTheCallersFormat)
{
    struct Case
    {
        bool hours;
        std::int64_t ms;
        const char* format;
        bool withMs;
        const char* text;
    };
    const Case cases[] = {
        {true, 3723004, "%.1d:%.2d:%.2d", false, "1:02:03"},
        {true, 90000000, "%.1d:%.2d:%.2d", false, "25:00:00"},
        {true, 3723004, "%.1dh %.2dm %.2ds", false, "1h 02m 03s"},
        {true, 3723004, "%.1d:%.2d:%.2d.%.3d", true, "1:02:03.004"},
        {true, 0, "%.1d:%.2d:%.2d", false, "0:00:00"},
        {false, 125500, "%.2d:%.2d", false, "02:05"},
        {false, 3725000, "%.2d:%.2d", false, "02:05"}, // the hour is dropped
        {false, 125500, "%.1d min  %.2d s", false, "2 min  05 s"},
        {false, 125500, "%.2d:%.2d,%.3d", true, "02:05,500"},
        {false, 125500, "%.2d", false, "02"}, // spare values are ignored
    };
    for (const Case& c : cases) {
        const QString format = QString::fromUtf8(c.format);
        const QString text = c.hours ? MsToHmsStr(c.ms, format, c.withMs) : MsToMinSecStr(c.ms, format, c.withMs);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.format << " " << c.ms;
    }
}

TEST(DurationTexts, AFormatAskingForMoreValuesThanGivenIsRefused)
{
    // The milliseconds directive without the milliseconds: nothing is read
    // past the values given.
    EXPECT_THROW(MsToHmsStr(3723004, QStringLiteral("%.1d:%.2d:%.2d.%.3d"), false), EConvertError);
    EXPECT_THROW(MsToMinSecStr(125500, QStringLiteral("%d:%d:%d"), false), EConvertError);
    EXPECT_THROW(MsToMinSecStr(125500, QStringLiteral("%s:%d"), false), EConvertError);
}

TEST(DateTimeFields, ThreeOrdersAndNoOther)
{
    struct Case
    {
        int day, month, year, hour, minute, second, format;
        const char* text;
    };
    const Case cases[] = {
        {9, 3, 2024, 7, 5, 0, 0, "09/03/2024 07:05:00"},
        {9, 3, 2024, 7, 5, 0, 1, "2024/03/09 07:05:00"},
        {9, 3, 2024, 7, 5, 0, 2, "03/09/2024 07:05:00"},
        {1, 2, 5, 0, 0, 0, 0, "01/02/05 00:00:00"},
        {1, 2, 5, 0, 0, 0, 3, ""},
        {1, 2, 5, 0, 0, 0, -1, ""},
        // As "%.2d" writes them: a minus before two digits at least, no cut.
        {-5, 123456, INT_MIN, 10, -10, INT_MAX, 0, "-05/123456/-2147483648 10:-10:2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTimeFields(c.day, c.month, c.year, c.hour, c.minute, c.second, c.format),
                  QString::fromUtf8(c.text));
    }
    SYSTEMTIME st;
    st.wYear = 2024;
    st.wMonth = 12;
    st.wDay = 31;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 58;
    EXPECT_EQ(SystemTimeToStr(st, 1), "2024/12/31 23:59:58");
    EXPECT_EQ(SystemTimeToStr(st, 7), "");
}

TEST(IsoDateTexts, ParseIsoDateTime)
{
    struct Case
    {
        const char* text;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {"2019-07-14", 2019, 7, 14, 0, 0, 0},
        {"2019:07:14 08:09:10", 2019, 7, 14, 8, 9, 10},
        {"2019-07-14T08:09:10", 2019, 7, 14, 8, 9, 10},
        {"2019-07-14T08:09", 0, 0, 0, 0, 0, 0}, // 16 characters: not read
        {"", 0, 0, 0, 0, 0, 0},
        {"2019-07-14 ", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SYSTEMTIME st = ParseIsoDateTime(QString::fromUtf8(c.text));
        EXPECT_EQ(st.wYear, c.year) << c.text;
        EXPECT_EQ(st.wMonth, c.month) << c.text;
        EXPECT_EQ(st.wDay, c.day) << c.text;
        EXPECT_EQ(st.wHour, c.hour) << c.text;
        EXPECT_EQ(st.wMinute, c.minute) << c.text;
        EXPECT_EQ(st.wSecond, c.second) << c.text;
        EXPECT_EQ(st.wDayOfWeek, 0) << c.text;
        EXPECT_EQ(st.wMilliseconds, 0) << c.text;
    }
    EXPECT_THROW(ParseIsoDateTime(QStringLiteral("2019-0x-14")), EConvertError);
    EXPECT_THROW(ParseIsoDateTime(QStringLiteral("2019-07-14 08:xx:10")), EConvertError);
}

TEST_F(LocalTimes, ClockTimeInTheLocalZone)
{
    // Winter: UTC+1; summer: UTC+2.
    const FILETIME winter = testutil::FileTimeOf(2024, 1, 15, 6, 5, 9, 7);
    const FILETIME summer = testutil::FileTimeOf(2024, 7, 15, 12, 0, 0, 250);
    EXPECT_EQ(FileTimeToLocalTimeStr(winter, true), "07:05:09:7");
    EXPECT_EQ(FileTimeToLocalTimeStr(winter, false), "07:05:09");
    EXPECT_EQ(FileTimeToLocalTimeStr(summer, true), "14:00:00:250");
    EXPECT_EQ(Int64ToLocalTimeStr(FileTimeToUInt64(summer), false), "14:00:00");
    EXPECT_EQ(FileTimeToLocalTimeStr(UInt64ToFileTime(0x8000000000000000ULL), false), "");
}

TEST_F(LocalTimes, LocalDateAsTextAndPackedDate)
{
    // 23:30 UTC on New Year's Eve is already the next year here.
    const FILETIME ft = testutil::FileTimeOf(2023, 12, 31, 23, 30, 0);
    struct Case
    {
        int format;
        const char* text;
    };
    const Case cases[] = {{0, "01/01/2024"}, {1, "2024/01/01"}, {2, "01/01/2024"}, {3, ""}};
    for (const Case& c : cases) {
        QString text = QStringLiteral("old");
        TPackedDate date;
        FileTimeToLocalDate(ft, &text, &date, c.format);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.format;
        EXPECT_EQ(date.Value, TPackedDate::Pack(2024, 1, 1)) << c.format;
    }
    // Either output may be left out.
    TPackedDate only;
    FileTimeToLocalDate(ft, nullptr, &only, 0);
    EXPECT_EQ(only.Value, TPackedDate::Pack(2024, 1, 1));
    QString onlyText;
    FileTimeToLocalDate(ft, &onlyText, nullptr, 1);
    EXPECT_EQ(onlyText, "2024/01/01");
    // The packed date of the file time itself is not converted.
    TPackedDate unconverted;
    unconverted.FromFileTime(ft);
    EXPECT_EQ(unconverted.Value, TPackedDate::Pack(2023, 12, 31));
}
