// The one-dimensional DFT and DCT against direct sums in double precision,
// their window and tables, and their promise to allocate nothing.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/AllocationCount.h"
#include "fingerprint/BitCount.h"
#include "fingerprint/Dct1d.h"
#include "fingerprint/Dft1d.h"
#include "platform/ExceptionEx.h"

namespace {

std::vector<std::int16_t> RandomBlock(std::int32_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::int16_t> block(static_cast<std::size_t>(n));
    for (auto& v : block)
        v = static_cast<std::int16_t>(value(random));
    return block;
}

// X[k] = sum of w[n] x[n] exp(-2 pi i k n / N) in double, w as the DFT holds it.
std::vector<std::complex<double>> DirectDft(const std::vector<std::int16_t>& x, const TDft1d* windowOf)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double w = windowOf != nullptr ? windowOf->window.values[j].re : 1.0;
            const double angle = -2.0 * M_PI * double((k * j) % n) / double(n);
            sum += w * x[j] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

// Float rounding of an N-point transform of full-scale samples.
double Tolerance(std::int32_t n)
{
    return 4e-7 * std::max(1.0, std::log2(double(n))) * n * 32768.0;
}

TEST(Dft1dTest, WindowIsSymmetricWithTwoCentralOnes)
{
    for (std::int32_t n : {2048, 64, 12}) {
        SCOPED_TRACE(n);
        const TDft1d dft(n, false);
        const auto* w = dft.window.values.get();
        EXPECT_EQ(w[0].re, 0.0f);
        EXPECT_EQ(w[n - 1].re, 0.0f);
        EXPECT_EQ(w[n / 2 - 1].re, 1.0f);
        EXPECT_EQ(w[n / 2].re, 1.0f);
        for (std::int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(w[k].re, w[n - 1 - k].re) << k;
            EXPECT_EQ(w[k].im, 0.0f) << k;
        }
        // Not the periodic Hann window, whose value before the middle is below 1.
        for (std::int32_t k = 0; k <= n / 2 - 2; ++k)
            EXPECT_NEAR(w[k].re, 0.5 * (1.0 - std::cos(2.0 * M_PI * k / n)), 1e-6) << k;
    }
}

TEST(Dft1dTest, BothPathsEqualTheDirectSum)
{
    struct Case
    {
        std::int32_t n;
        bool window;
    };
    for (const Case c : {Case{8, false}, Case{64, true}, Case{256, false}, Case{2048, true}}) {
        SCOPED_TRACE(testing::Message() << "N " << c.n << " window " << c.window);
        TDft1d dft(c.n, true);
        ASSERT_TRUE(dft.radix2);
        ASSERT_TRUE(dft.HasMatrix());
        EXPECT_EQ(dft.log2Size, Log2Exact(std::uint32_t(c.n)));
        const auto block = RandomBlock(c.n, std::uint32_t(c.n));
        const auto expected = DirectDft(block, c.window ? &dft : nullptr);
        const double tol = Tolerance(c.n);

        dft.TransformRadix2(block.data(), c.window);
        std::vector<sSpectrumValue> radix(dft.output.values.get(), dft.output.values.get() + c.n);
        dft.TransformMatrix(block.data(), c.window);
        const sSpectrumValue* matrix = dft.output.values.get();
        for (std::int32_t k = 0; k < c.n; ++k) {
            const double power = std::norm(expected[std::size_t(k)]);
            const double powerTol = 2.0 * std::abs(expected[std::size_t(k)]) * tol + tol * tol;
            EXPECT_NEAR(radix[std::size_t(k)].power, power, powerTol) << k;
            EXPECT_NEAR(matrix[k].power, power, powerTol) << k;
            EXPECT_NEAR(matrix[k].re, expected[std::size_t(k)].real(), tol) << k;
            EXPECT_NEAR(matrix[k].im, expected[std::size_t(k)].imag(), tol) << k;
            if (k <= c.n / 2) {
                EXPECT_NEAR(radix[std::size_t(k)].re, expected[std::size_t(k)].real(), tol) << k;
                EXPECT_NEAR(radix[std::size_t(k)].im, expected[std::size_t(k)].imag(), tol) << k;
            }
        }
    }
}

TEST(Dft1dTest, SizesThatAreNoPowerOfTwoTakeTheMatrixPath)
{
    for (std::int32_t n : {6, 12, 100, 7}) {
        SCOPED_TRACE(n);
        TDft1d dft(n, false);
        EXPECT_FALSE(dft.radix2);
        EXPECT_EQ(dft.log2Size, -1);
        ASSERT_TRUE(dft.HasMatrix());
        const auto block = RandomBlock(n, 7u + std::uint32_t(n));
        const auto expected = DirectDft(block, &dft);
        dft.Transform(block.data(), true);
        for (std::int32_t k = 0; k < n; ++k) {
            EXPECT_NEAR(dft.output.values[k].re, expected[std::size_t(k)].real(), Tolerance(n)) << k;
            EXPECT_NEAR(dft.output.values[k].im, expected[std::size_t(k)].imag(), Tolerance(n)) << k;
        }
    }
}

TEST(Dft1dTest, PowerOfKnownBlocks)
{
    constexpr std::int32_t n = 2048;
    TDft1d dft(n, false);
    EXPECT_FALSE(dft.HasMatrix());

    const std::vector<std::int16_t> zeros(n, 0);
    dft.Transform(zeros.data(), true);
    for (std::int32_t k = 0; k < n; ++k)
        ASSERT_EQ(dft.output.values[k].power, 0.0f) << k;

    // +32767, -32767, ...: all the power in bin N/2.
    std::vector<std::int16_t> alternating(n);
    for (std::int32_t i = 0; i < n; ++i)
        alternating[std::size_t(i)] = i % 2 == 0 ? 32767 : -32767;
    dft.Transform(alternating.data(), false);
    const double peak = double(n) * 32767.0;
    EXPECT_NEAR(dft.output.values[n / 2].power, peak * peak, peak * peak * 1e-6);
    for (std::int32_t k = 0; k < n; ++k) {
        if (k != n / 2) {
            ASSERT_LT(dft.output.values[k].power, peak * peak * 1e-12) << k;
        }
    }

    // Bin N/2 + j has the power of bin N/2 - j.
    const auto block = RandomBlock(n, 3);
    dft.Transform(block.data(), true);
    for (std::int32_t j = 1; j < n / 2; ++j)
        ASSERT_EQ(dft.output.values[n / 2 + j].power, dft.output.values[n / 2 - j].power) << j;
}

TEST(Dft1dTest, RefusesSizesBelowOne)
{
    EXPECT_THROW(TDft1d(0, false), ExceptionEx);
    EXPECT_THROW(TDft1d(-4, false), ExceptionEx);
}

// X[k] = sum of x[n] cos(pi k (2n + 1) / 2N) in double.
std::vector<double> DirectDct(const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<double> out(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
            out[k] += x[j] * std::cos(M_PI * double(k) * double(2 * j + 1) / double(2 * n));
    return out;
}

TEST(Dct1dTest, FastDctEqualsTheDirectSum)
{
    for (std::int32_t n : {2, 8, 32, 64}) {
        SCOPED_TRACE(n);
        TDct1d dct(n);
        EXPECT_EQ(dct.levels, Log2Exact(std::uint32_t(n)));
        std::mt19937 random{std::uint32_t(n)};
        std::uniform_real_distribution<float> value(-20.0f, 20.0f);
        for (int round = 0; round < 5; ++round) {
            std::vector<float> x(static_cast<std::size_t>(n));
            for (float& v : x)
                v = value(random);
            const std::vector<float> before = x;
            const auto expected = DirectDct(x);
            dct.FastDCT(x.data());
            EXPECT_EQ(0, std::memcmp(before.data(), x.data(), x.size() * sizeof(float))) << "input changed";
            for (std::int32_t k = 0; k < n; ++k)
                ASSERT_NEAR(dct.result[std::size_t(k)], expected[std::size_t(k)], 2e-5 * 20.0 * n) << k;
        }
    }
}

TEST(Dct1dTest, KnownInputs)
{
    constexpr std::int32_t n = 32;
    TDct1d dct(n);
    // A constant a: N a at 0, nothing elsewhere.
    const std::vector<float> constant(n, 2.5f);
    dct.FastDCT(constant.data());
    EXPECT_NEAR(dct.result[0], n * 2.5f, 1e-4);
    for (std::int32_t k = 1; k < n; ++k)
        EXPECT_NEAR(dct.result[std::size_t(k)], 0.0f, 1e-4) << k;

    // The first cosine of the basis: N / 2 at 1.
    std::vector<float> cosine(n);
    for (std::int32_t i = 0; i < n; ++i)
        cosine[std::size_t(i)] = float(std::cos(M_PI * (2 * i + 1) / (2.0 * n)));
    dct.FastDCT(cosine.data());
    EXPECT_NEAR(dct.result[1], n / 2.0f, 1e-4);
    for (std::int32_t k = 0; k < n; ++k) {
        if (k != 1) {
            EXPECT_NEAR(dct.result[std::size_t(k)], 0.0f, 1e-4) << k;
        }
    }
}

TEST(Dct1dTest, RefusesSizesThatAreNoPowerOfTwo)
{
    for (std::int32_t n : {0, -8, 12, 33})
        EXPECT_THROW(TDct1d{n}, ExceptionEx) << n;
}

TEST(Transform1dTest, TransformsAllocateNothing)
{
    TDft1d dft(2048, false);
    TDft1d matrixDft(12, false);
    TDct1d dct(32);
    const auto block = RandomBlock(2048, 11);
    const std::vector<float> energies(32, 1.5f);
    testutil::TAllocationCount count;
    dft.Transform(block.data(), true);
    matrixDft.Transform(block.data(), true);
    dct.FastDCT(energies.data());
    EXPECT_EQ(count.Calls(), 0u);
}

TEST(Transform1dTest, Log2Exact)
{
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0, -1}, {1, 0}, {2, 1}, {3, -1}, {2048, 11}, {2049, -1}, {0x80000000u, 31}, {0xFFFFFFFFu, -1}};
    for (const auto& [n, e] : cases)
        EXPECT_EQ(Log2Exact(n), e) << n;
}

} // namespace
