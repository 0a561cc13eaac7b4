#include "lib/LibGenFastTrigo.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(FastTrigo, SmallestTable)
{
    const TFastTrigo t(4);
    EXPECT_EQ(t.N, 4);
    const float cosines[] = {1.0f, 0.0f, -1.0f, 0.0f};
    const float sines[] = {0.0f, 1.0f, -0.0f, -1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(SameBits(t.Cos[i], cosines[i])) << i;
        EXPECT_TRUE(SameBits(t.Sin[i], sines[i])) << i;
    }
}

TEST(FastTrigo, EightAnglesHitTheQuarterPointsExactly)
{
    const TFastTrigo t(8);
    const float c45 = static_cast<float>(std::cos(6.283185307179586 / 8));
    EXPECT_EQ(t.Cos[1], c45);
    EXPECT_EQ(t.Cos[7], c45);
    EXPECT_EQ(t.Cos[3], -c45);
    EXPECT_EQ(t.Cos[5], -c45);
    EXPECT_EQ(t.Cos[2], 0.0f);
    EXPECT_EQ(t.Cos[6], 0.0f);
    EXPECT_EQ(t.Sin[2], 1.0f);
    EXPECT_EQ(t.Sin[6], -1.0f);
}

TEST(FastTrigo, SymmetriesHoldBitForBitAndValuesAreClose)
{
    for (int n : {4, 8, 12, 64, 100, 128, 2048}) {
        const TFastTrigo t(n);
        for (int i = 1; i < n; ++i)
            ASSERT_TRUE(SameBits(t.Cos[i], t.Cos[n - i])) << n << " " << i;
        for (int i = 1; i < n / 2; ++i)
            ASSERT_TRUE(SameBits(t.Sin[i], -t.Sin[n - i])) << n << " " << i;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(t.Sin[i], t.Cos[(i + 3 * n / 4) % n]) << n << " " << i;
            const double angle = 2 * M_PI * i / n;
            ASSERT_NEAR(t.Cos[i], std::cos(angle), 1e-6) << n << " " << i;
            ASSERT_NEAR(t.Sin[i], std::sin(angle), 1e-6) << n << " " << i;
        }
    }
}

TEST(FastTrigo, RefusesSizesNotDividedByFour)
{
    for (int n : {6, 10, 1, -6}) {
        try {
            TFastTrigo t(n);
            ADD_FAILURE() << n;
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.SourceFile, "LibGen.cpp");
            EXPECT_EQ(e.Line, 3466);
            EXPECT_EQ(e.Function, "TFastTrigo");
            EXPECT_EQ(e.Message, "FastTrigo conceptual error!!!");
            EXPECT_EQ(e.Level, eLogLevel::Error);
            EXPECT_EQ(e.Details, QString::number(n) + " is not devided by 4");
            EXPECT_EQ(e.Code, -1);
        }
    }
    // No table to fill: refused rather than written out of bounds.
    for (int n : {0, -4})
        EXPECT_THROW(TFastTrigo t(n), ExceptionEx) << n;
}
