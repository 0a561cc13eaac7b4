#include "fingerprint/Wavelet2D.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ExceptionEx.h"

namespace {

sMatrix<std::int32_t> Grid(const std::function<std::int32_t(int, int)>& value)
{
    sMatrix<std::int32_t> g(24, 24);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c)
            g[r][c] = value(r, c);
    return g;
}

// Largest magnitude of the coefficients [first, first + count).
double MaxAbs(const std::vector<double>& v, int first, int count)
{
    double m = 0.0;
    for (int i = first; i < first + count; ++i)
        m = std::max(m, std::abs(v[static_cast<std::size_t>(i)]));
    return m;
}

} // namespace

TEST(Wavelet, LayoutOf24By24AtThreeLevels)
{
    TWavelet2D w(24, 24, 3);
    w.LoadGrid(Grid([](int r, int c) { return r * 24 + c; }));
    w.Run();
    EXPECT_EQ(w.coefficients.size(), 576u);
    EXPECT_EQ(w.transform->outlength, 576);
    EXPECT_EQ(w.transform->coeffaccesslength, 10);
    EXPECT_EQ(w.transform->coeffaccess, (std::vector<std::int32_t>{0, 9, 18, 27, 36, 72, 108, 144, 288, 432}));
    EXPECT_EQ(w.transform->dimensions, (std::vector<std::int32_t>{3, 3, 6, 6, 12, 12}));
    EXPECT_EQ(w.transform->MaxIter, 3);
    EXPECT_EQ(w.wave->filtlength, 4);
}

TEST(Wavelet, ConstantGridGivesEightTimesItInLl3AndNoDetail)
{
    const double c = 1000.0;
    TWavelet2D w(24, 24, 3);
    w.LoadGrid(Grid([](int, int) { return 1000; }));
    w.Run();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(w.coefficients[static_cast<std::size_t>(i)], 8 * c, 1e-9 * c) << i;
    EXPECT_LT(MaxAbs(w.coefficients, 9, 576 - 9), 1e-9 * c);
}

TEST(Wavelet, DetailBlocksFollowTheDirectionOfChange)
{
    // Values that change only from row to row have no horizontal detail: HL and
    // HH stay 0 at every level while LH carries the change; and the converse.
    struct sBlocks
    {
        int lh, hl, hh, size;
    };
    const sBlocks levels[] = {{9, 18, 27, 9}, {36, 72, 108, 36}, {144, 288, 432, 144}};
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(0, 2550);
    std::vector<int> f(24);
    for (int& v : f)
        v = value(rng);

    TWavelet2D byRow(24, 24, 3);
    byRow.LoadGrid(Grid([&](int r, int) { return f[static_cast<std::size_t>(r)]; }));
    byRow.Run();
    TWavelet2D byColumn(24, 24, 3);
    byColumn.LoadGrid(Grid([&](int, int c) { return f[static_cast<std::size_t>(c)]; }));
    byColumn.Run();
    for (const sBlocks& b : levels) {
        EXPECT_LT(MaxAbs(byRow.coefficients, b.hl, b.size), 1e-8) << b.hl;
        EXPECT_LT(MaxAbs(byRow.coefficients, b.hh, b.size), 1e-8) << b.hh;
        EXPECT_GT(MaxAbs(byRow.coefficients, b.lh, b.size), 1.0) << b.lh;
        EXPECT_LT(MaxAbs(byColumn.coefficients, b.lh, b.size), 1e-8) << b.lh;
        EXPECT_LT(MaxAbs(byColumn.coefficients, b.hh, b.size), 1e-8) << b.hh;
        EXPECT_GT(MaxAbs(byColumn.coefficients, b.hl, b.size), 1.0) << b.hl;
    }
}

TEST(Wavelet, BandSumAddsTheRectangleOfTheTable)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> value(0, 2550);
    TWavelet2D w(24, 24, 3);
    w.LoadGrid(Grid([&](int, int) { return value(rng); }));
    w.Run();
    long double expected = 0.0L;
    for (int first : {48, 72, 96})
        for (int i = first; i < first + 4; ++i)
            expected += w.coefficients[static_cast<std::size_t>(i)];
    EXPECT_EQ(w.BandSum({0, 2, 3, 4}), expected);
    EXPECT_EQ(w.BandSum({0, 5, 3, 4}), 0.0L); // first row after the last
    EXPECT_EQ(w.BandSum({5, 1, 5, 1}), static_cast<long double>(w.coefficients[29]));
}

TEST(Wavelet, OddLengthRepeatsTheLastSampleThenWraps)
{
    // n = 5 is read as 1 2 3 4 5 5 and periodically; output i reads samples
    // 2i + 2 - l for l = 0..3.
    const double x[5] = {1, 2, 3, 4, 5};
    const double ext[6] = {1, 2, 3, 4, 5, 5};
    const double lpd[4] = {1, 10, 100, 1000};
    const double hpd[4] = {-1, 0, 0, 0};
    double a[3] = {};
    double d[3] = {};
    DwtPeriodicStride(x, 5, lpd, hpd, 4, a, 3, d, 1, 1);
    for (int i = 0; i < 3; ++i) {
        double expected = 0.0;
        for (int l = 0; l < 4; ++l)
            expected += lpd[l] * ext[((2 * i + 2 - l) % 6 + 6) % 6];
        EXPECT_EQ(a[i], expected) << i;
        EXPECT_EQ(d[i], -ext[(2 * i + 2) % 6]) << i;
    }
    EXPECT_EQ(a[2], 1 * 1 + 10 * 5 + 100 * 5 + 1000 * 4); // samples 6 -> 0, 5 -> the repeat, 4, 3
}

TEST(Wavelet, Db2Filters)
{
    const double s3 = std::sqrt(3.0);
    const double s2 = std::sqrt(2.0);
    const double lpr[4] = {(1 + s3) / (4 * s2), (3 + s3) / (4 * s2), (3 - s3) / (4 * s2), (1 - s3) / (4 * s2)};
    const auto wave = WaveInit(QStringLiteral("db2"));
    ASSERT_EQ(wave->filtlength, 4);
    double lowSum = 0.0;
    double energy = 0.0;
    for (int m = 0; m < 4; ++m) {
        EXPECT_NEAR(wave->lpr[m], lpr[m], 1e-15);
        EXPECT_EQ(wave->lpd[m], wave->lpr[3 - m]);
        lowSum += wave->lpd[m];
        energy += wave->lpd[m] * wave->lpd[m];
    }
    EXPECT_NEAR(wave->lpd[0], -0.1294095225512604, 1e-15);
    EXPECT_NEAR(lowSum, s2, 1e-15);
    EXPECT_NEAR(energy, 1.0, 1e-15);
    const double hpd[4] = {-wave->lpr[0], wave->lpr[1], -wave->lpr[2], wave->lpr[3]};
    const double hpr[4] = {wave->lpd[0], -wave->lpd[1], wave->lpd[2], -wave->lpd[3]};
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(wave->hpd[m], hpd[m]) << m;
        EXPECT_EQ(wave->hpr[m], hpr[m]) << m;
    }
    EXPECT_NEAR(wave->hpd[0], -0.4829629131445341, 1e-15);
}

TEST(Wavelet, FilterLengthFollowsTheNameTable)
{
    struct sCase
    {
        const char* name;
        int taps;
    };
    const sCase cases[] = {
        {"haar", 2},     {"db1", 2},      {"db2", 4},      {"db38", 76},    {"db39", -1},    {"db0", -1},
        {"db", -1},      {"db02", -1},    {"sym2", 4},     {"sym1", -1},    {"sym20", 40},   {"sym21", -1},
        {"coif1", 6},    {"coif17", 102}, {"coif18", -1},  {"bior1.1", 2},  {"bior1.3", 6},  {"bior1.5", 10},
        {"bior2.8", 18}, {"bior3.1", 4},  {"bior3.9", 20}, {"bior4.4", 10}, {"bior5.5", 12}, {"bior6.8", 18},
        {"bior1.2", -1}, {"rbior2.2", 6}, {"rbior6.8", 18}, {"meyer", 102}, {"", -1},        {"mexh", -1},
        {"DB2", -1},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(FilterLength(QString::fromLatin1(c.name)), c.taps) << c.name;
    EXPECT_EQ(MaxLevels(24, 4), 3);
    EXPECT_EQ(MaxLevels(12, 4), 2);
    EXPECT_EQ(MaxLevels(24, 2), 5); // log2 24 = 4.58
    EXPECT_EQ(MaxLevels(24, -1), 0);
}

TEST(Wavelet, BadParametersThrowInsteadOfEndingTheProgram)
{
    const auto db2 = WaveInit(QStringLiteral("db2"));
    const auto haar = WaveInit(QStringLiteral("haar"));
    auto throws = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const ExceptionEx& e) {
            return !e.Message.isEmpty();
        }
        return false;
    };
    EXPECT_TRUE(throws([] { WaveInit(QStringLiteral("foo")); }));
    EXPECT_TRUE(throws([] { WaveInit(QStringLiteral("sym4")); })); // known length, no coefficients here
    EXPECT_TRUE(throws([&] { WaveTransform2DInit(*db2, QStringLiteral("modwt"), 24, 24, 4); }));
    EXPECT_TRUE(throws([&] { WaveTransform2DInit(*db2, QStringLiteral("dwt"), 24, 24, 0); }));
    EXPECT_TRUE(throws([&] { WaveTransform2DInit(*db2, QStringLiteral("fft"), 24, 24, 3); }));
    EXPECT_TRUE(throws([&] { WaveTransform2DInit(*haar, QStringLiteral("swt"), 24, 20, 3); }));
    EXPECT_TRUE(throws([] { TWavelet2D w(24, 24, 4); }));

    EXPECT_FALSE(throws([&] { WaveTransform2DInit(*haar, QStringLiteral("SWT"), 24, 24, 3); }));
    auto dwt = WaveTransform2DInit(*db2, QStringLiteral("dwt"), 24, 24, 3);
    EXPECT_FALSE(throws([&] { SetTransform2DExtension(*dwt, QStringLiteral("sym")); }));
    EXPECT_TRUE(throws([&] { SetTransform2DExtension(*dwt, QStringLiteral("zpd")); }));
    EXPECT_EQ(dwt->ext, QStringLiteral("sym"));
    std::vector<double> input(576, 1.0);
    std::vector<double> output;
    EXPECT_TRUE(throws([&] { Dwt2D(*dwt, input.data(), output); })); // the symmetric run is not built
    auto modwt = WaveTransform2DInit(*db2, QStringLiteral("MODWT"), 24, 24, 3);
    EXPECT_TRUE(throws([&] { SetTransform2DExtension(*modwt, QStringLiteral("sym")); }));
    EXPECT_EQ(modwt->ext, QStringLiteral("per"));
}
