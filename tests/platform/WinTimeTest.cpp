#include "platform/WinTime.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QDateTime>

#include "common/TimeFixtures.h"
#include "platform/RtlDateTime.h"
#include "platform/RtlExceptions.h"

TEST(WinTime, FileTimeAndSystemTimeAgree)
{
    struct Case
    {
        SYSTEMTIME st;
        std::uint64_t count;
        int dayOfWeek;
    };
    const Case cases[] = {
        {testutil::SystemTimeOf(1601, 1, 1), 0, 1},
        {testutil::SystemTimeOf(1970, 1, 1), kFileTimeUnixEpoch, 4},
        {testutil::SystemTimeOf(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
        {testutil::SystemTimeOf(2024, 3, 9, 7, 5, 0), 133544415000000000ULL, 6},
        {testutil::SystemTimeOf(30827, 12, 31, 23, 59, 59, 999), 9223149887999990000ULL, 5},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(c.st, ft)) << c.st.wYear;
        EXPECT_EQ(FileTimeToUInt64(ft), c.count) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(ft, back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
    }
    // Sub-millisecond units are dropped.
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(UInt64ToFileTime(kFileTimeUnixEpoch + 9999), st));
    EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(WinTime, OutOfRangeValuesAreRefused)
{
    const SYSTEMTIME bad[] = {
        testutil::SystemTimeOf(1600, 12, 31), testutil::SystemTimeOf(30828, 1, 1), testutil::SystemTimeOf(2021, 2, 29), testutil::SystemTimeOf(2020, 2, 30), testutil::SystemTimeOf(2020, 4, 31),
        testutil::SystemTimeOf(2020, 0, 1),   testutil::SystemTimeOf(2020, 13, 1), testutil::SystemTimeOf(2020, 1, 0),  testutil::SystemTimeOf(2020, 1, 1, 24),
        testutil::SystemTimeOf(2020, 1, 1, 0, 60), testutil::SystemTimeOf(2020, 1, 1, 0, 0, 60), testutil::SystemTimeOf(2020, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft = UInt64ToFileTime(12345);
        EXPECT_FALSE(SystemTimeToFileTime(st, ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(FileTimeToUInt64(ft), 12345u);
    }
    SYSTEMTIME st = testutil::SystemTimeOf(1999, 1, 1);
    EXPECT_FALSE(FileTimeToSystemTime(UInt64ToFileTime(0x8000000000000000ULL), st));
    EXPECT_EQ(st.wYear, 1999);
}

TEST(WinTime, SystemTimeAsFileTimeIsNowInUtc)
{
    const auto asFileTime = [](qint64 ms) {
        return kFileTimeUnixEpoch + std::uint64_t(ms) * (kFileTimePerSecond / 1000);
    };
    const std::uint64_t before = asFileTime(QDateTime::currentMSecsSinceEpoch());
    const std::uint64_t now = GetSystemTimeAsFileTime();
    const std::uint64_t after = asFileTime(QDateTime::currentMSecsSinceEpoch() + 1);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(WinTime, DaysInMonth)
{
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(RtlDateTime, EncodeAndDecode)
{
    struct Case
    {
        int year, month, day;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0.0}, {1900, 1, 1, 2.0}, {2000, 1, 1, 36526.0}, {1, 1, 1, -693593.0}, {9999, 12, 31, 2958465.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year;
        int y = 0, m = 0, d = 0;
        // 18:00 of the day; before 1899-12-30 the fraction goes with the sign.
        DecodeDate(c.value + (c.value < 0 ? -0.75 : 0.75), y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(-1.25, y, m, d); // the whole part counts back
    EXPECT_EQ(d, 29);
    EXPECT_THROW(EncodeDate(2021, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2020, 13, 1), EConvertError);
    EXPECT_THROW(DecodeDate(2958466.0, y, m, d), EConvertError);
    EXPECT_THROW(DecodeDate(std::nan(""), y, m, d), EConvertError);
}
