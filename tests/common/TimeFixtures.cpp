#include "common/TimeFixtures.h"

#include <gtest/gtest.h>

namespace testutil {

SYSTEMTIME SystemTimeOf(int year, int month, int day, int hour, int minute, int second, int ms)
{
    SYSTEMTIME st{};
    st.wYear = std::uint16_t(year);
    st.wMonth = std::uint16_t(month);
    st.wDay = std::uint16_t(day);
    st.wHour = std::uint16_t(hour);
    st.wMinute = std::uint16_t(minute);
    st.wSecond = std::uint16_t(second);
    st.wMilliseconds = std::uint16_t(ms);
    return st;
}

FILETIME FileTimeOf(int year, int month, int day, int hour, int minute, int second, int ms)
{
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(SystemTimeOf(year, month, day, hour, minute, second, ms), ft));
    return ft;
}

} // namespace testutil
