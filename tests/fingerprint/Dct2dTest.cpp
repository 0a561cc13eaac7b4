#include "fingerprint/Dct2d.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/ImageFixtures.h"

namespace {

using testutil::RandomGrid;

// A float rounding bound for a transform of values up to maxValue.
double Tolerance(int n, std::int32_t maxValue)
{
    return 2e-6 * n * n * static_cast<double>(maxValue);
}

using Transform = void (TDct2d::*)(const sMatrix<std::int32_t>&);

} // namespace

TEST(Dct2d, ButterflyEqualsMatrixFormOnRandomGrids)
{
    for (int n : {8, 16, 24, 32})
        for (std::int32_t maxValue : {255, 2550, 20000000})
            for (std::uint32_t seed : {1u, 2u, 3u}) {
                const sMatrix<std::int32_t> x = RandomGrid(n, seed * 977 + n, maxValue);
                TDct2d matrix;
                TDct2d butterfly;
                matrix.Init(n);
                butterfly.Init(n);
                matrix.TransformMatrix(x);
                butterfly.TransformButterfly(x);
                for (int u = 0; u < n; ++u)
                    for (int v = 0; v < n; ++v)
                        ASSERT_NEAR((*butterfly.output)[u][v], (*matrix.output)[u][v], Tolerance(n, maxValue))
                            << "N=" << n << " max=" << maxValue << " [" << u << "][" << v << "]";
            }
}

TEST(Dct2d, MatrixFormEqualsTheDefinitionInDouble)
{
    const int n = 24;
    const sMatrix<std::int32_t> x = RandomGrid(n, 7, 2550);
    TDct2d dct;
    dct.Init(n);
    dct.TransformMatrix(x);
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v) {
            double sum = 0.0;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    const double cu = u == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n) * std::cos((2 * r + 1) * u * M_PI / (2 * n));
                    const double cv = v == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n) * std::cos((2 * c + 1) * v * M_PI / (2 * n));
                    sum += cu * x[r][c] * cv;
                }
            ASSERT_NEAR((*dct.output)[u][v], sum, Tolerance(n, 2550)) << u << " " << v;
        }
}

TEST(Dct2d, ButterflyIndexTellingRows)
{
    struct sCase
    {
        int n;
        int row;
        std::vector<int> indices;
    };
    const sCase cases[] = {
        {8, 0, {4, 4, 4, 4}},
        {8, 1, {2, 6, -6, -2}},
        {8, 4, {1, 3, 5, 7}},
        {24, 0, std::vector<int>(12, 12)},
        {24, 1, {2, 6, 10, 14, 18, 22, -22, -18, -14, -10, -6, -2}},
        {24, 13, {3, 9, 15, 21, -21, -15, -9, -3, -3, -9, -15, -21}},
    };
    for (const sCase& c : cases)
        for (int k = 0; k < c.n / 2; ++k)
            EXPECT_EQ(TDct2d::ButterflyIndex(c.n, c.row, k), c.indices[static_cast<std::size_t>(k)])
                << "N=" << c.n << " row " << c.row << " k " << k;
}

TEST(Dct2d, ButterflyBasisHoldsTheEvenAndOddRowsOfTheBasis)
{
    for (int n : {8, 16, 24, 32}) {
        TDct2d dct;
        dct.Init(n);
        const int h = n / 2;
        for (int row = 0; row < n; ++row) {
            const int u = row == 0 ? 0 : row < h ? 2 * row : 2 * (row - h) + 1;
            for (int k = 0; k < h; ++k)
                ASSERT_NEAR((*dct.butterfly)[row][k], (*dct.basis)[u][k], 1e-6) << n << " " << row << " " << k;
        }
    }
    // N = 24 meets c(24) = cos(pi / 2): exactly 0 (u = 8, n = 1 gives m = 24).
    TDct2d dct;
    dct.Init(24);
    EXPECT_EQ(TDct2d::ButterflyIndex(24, 4, 1), 24);
    EXPECT_EQ((*dct.butterfly)[4][1], 0.0f);
}

TEST(Dct2d, ConstantGridGivesOnlyTheDcTerm)
{
    for (int n : {16, 24})
        for (Transform t : {&TDct2d::TransformMatrix, &TDct2d::TransformButterfly}) {
            const std::int32_t v = 1234;
            sMatrix<std::int32_t> x(n, n);
            x.Fill(v);
            TDct2d dct;
            dct.Init(n);
            (dct.*t)(x);
            EXPECT_NEAR((*dct.output)[0][0], n * v, 1e-5 * n * v);
            for (int u = 0; u < n; ++u)
                for (int w = 0; w < n; ++w) {
                    if (u == 0 && w == 0)
                        continue;
                    ASSERT_NEAR((*dct.output)[u][w], 0.0, 1e-2) << n << " " << u << " " << w;
                }
        }
}

TEST(Dct2d, UnitImpulseGivesTheProductOfTheFirstBasisColumn)
{
    for (int n : {16, 24})
        for (Transform t : {&TDct2d::TransformMatrix, &TDct2d::TransformButterfly}) {
            sMatrix<std::int32_t> x(n, n);
            x[0][0] = 1;
            TDct2d dct;
            dct.Init(n);
            (dct.*t)(x);
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < n; ++v)
                    ASSERT_NEAR((*dct.output)[u][v], (*dct.basis)[u][0] * (*dct.basis)[v][0], 1e-6);
        }
}

TEST(Dct2d, ReversingAndTransposingTheGrid)
{
    for (int n : {16, 24}) {
        const sMatrix<std::int32_t> x = RandomGrid(n, 11 + n, 2550);
        sMatrix<std::int32_t> rowsReversed(n, n);
        sMatrix<std::int32_t> colsReversed(n, n);
        sMatrix<std::int32_t> transposed(n, n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                rowsReversed[n - 1 - r][c] = x[r][c];
                colsReversed[r][n - 1 - c] = x[r][c];
                transposed[c][r] = x[r][c];
            }
        TDct2d a;
        TDct2d b;
        a.Init(n);
        b.Init(n);
        a.TransformButterfly(x);
        const double tol = Tolerance(n, 2550);
        b.TransformButterfly(rowsReversed);
        for (int u = 0; u < n; ++u)
            for (int v = 0; v < n; ++v)
                ASSERT_NEAR((*b.output)[u][v], (u % 2 ? -1 : 1) * (*a.output)[u][v], tol) << "rows " << u << " " << v;
        b.TransformButterfly(colsReversed);
        for (int u = 0; u < n; ++u)
            for (int v = 0; v < n; ++v)
                ASSERT_NEAR((*b.output)[u][v], (v % 2 ? -1 : 1) * (*a.output)[u][v], tol) << "cols " << u << " " << v;
        b.TransformButterfly(transposed);
        for (int u = 0; u < n; ++u)
            for (int v = 0; v < n; ++v)
                ASSERT_NEAR((*b.output)[u][v], (*a.output)[v][u], tol) << "transposed " << u << " " << v;
    }
}

TEST(Dct2d, OtherSizesLeaveTheButterflyUnfilled)
{
    for (int n : {4, 10, 12, 20}) {
        TDct2d dct;
        EXPECT_EQ(dct.Init(n), 0);
        EXPECT_FALSE(TDct2d::HasButterfly(n));
        ASSERT_EQ(dct.butterfly->rows, n);
        ASSERT_EQ(dct.butterfly->cols, n / 2);
        const float* cells = dct.butterfly->Cells();
        EXPECT_TRUE(std::all_of(cells, cells + dct.butterfly->CellCount(), [](float v) { return v == 0.0f; })) << n;
        // The matrix form still works there.
        sMatrix<std::int32_t> x(n, n);
        x.Fill(7);
        dct.TransformMatrix(x);
        EXPECT_NEAR((*dct.output)[0][0], 7.0 * n, 1e-4);
    }
}
