#include "lib/LibGenConversions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(Conversions, SwapBytes)
{
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapBytes64(0x1122334455667788ULL), 0x8877665544332211ULL);
}

TEST(Conversions, BytesToHexWritesExactlyTwoCharactersPerByte)
{
    const std::uint8_t bytes[] = {0x01, 0xAB};
    char16_t out[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    BytesToHexW(bytes, out, 2, false);
    EXPECT_EQ(QString::fromUtf16(out, 6), QStringLiteral("01ABxx"));
    BytesToHexW(bytes, out, 2, true);
    EXPECT_EQ(QString::fromUtf16(out, 6), QStringLiteral("AB01xx"));
    const std::uint8_t all[] = {0x00, 0x0F, 0xF0, 0xFF};
    char16_t wide[8] = {};
    BytesToHexW(all, wide, 4, false);
    EXPECT_EQ(QString::fromUtf16(wide, 8), QStringLiteral("000FF0FF"));
}

TEST(Conversions, HexToBinStr)
{
    EXPECT_EQ(HexToBinStr(QStringLiteral("1fZ")), QStringLiteral("00011111????"));
    EXPECT_EQ(HexToBinStr(QStringLiteral("09aF")), QStringLiteral("0000100110101111"));
    EXPECT_EQ(HexToBinStr(QString()), QString());
    EXPECT_EQ(HexToBinStr(QStringLiteral("g")), QStringLiteral("????"));
}

TEST(Conversions, InterpolateHoldsTheEndsAndIsLinearBetween)
{
    const float f[][2] = {{0, 0}, {10, 100}};
    const struct { float x; float y; } rows[] = {{5, 50}, {-3, 0}, {12, 100}, {0, 0}, {10, 100}, {2.5f, 25}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(InterpolateF(r.x, f, 2), r.y) << r.x;
    const std::int32_t i[][2] = {{0, 10}, {4, 30}, {8, -10}};
    EXPECT_FLOAT_EQ(InterpolateI(2, i, 3), 20);
    EXPECT_FLOAT_EQ(InterpolateI(6, i, 3), 10);
    EXPECT_FLOAT_EQ(InterpolateI(100, i, 3), -10);
    const float one[][2] = {{3, 7}};
    EXPECT_FLOAT_EQ(InterpolateF(-1, one, 1), 7);
    EXPECT_FLOAT_EQ(InterpolateF(9, one, 1), 7);
}

TEST(Conversions, GpsDistance)
{
    constexpr std::int32_t kFar = 0x7FFFFFFF;
    EXPECT_EQ(GpsDistance(48.5f, 2.25f, 48.5f, 2.25f), 0);
    EXPECT_EQ(GpsDistance(0, 0, 0, 1), 111120000);
    EXPECT_EQ(GpsDistance(0, 0, 1, 0), 111120000);
    EXPECT_NEAR(GpsDistance(60, 0, 60, 1), 55560000, 5);
    EXPECT_EQ(GpsDistance(91, 0, 0, 0), kFar);
    EXPECT_EQ(GpsDistance(0, 0, 0, -181), kFar);
    EXPECT_EQ(GpsDistance(-32768.0f, -32768.0f, 10, 10), kFar); // no position
    EXPECT_EQ(GpsDistance(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0), kFar);
    // Opposite sides of the globe: beyond 32 bits of millimetres, reported as
    // far instead of wrapping to a small or negative distance.
    EXPECT_EQ(GpsDistance(0, -180, 0, 180), kFar);
    EXPECT_GT(GpsDistance(0, 0, 0, 19), 0);
}

} // namespace
