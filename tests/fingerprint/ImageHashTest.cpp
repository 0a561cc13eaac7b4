#include "fingerprint/ImageHash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "common/ImageFixtures.h"

#include "platform/ExceptionEx.h"

namespace {

using Block = std::array<std::uint32_t, kImageHashWords>;

using testutil::kImageLevels;

void SetBits(Block& block, int firstWord, int count, int offset = 0)
{
    for (int i = offset; i < offset + count; ++i)
        block[static_cast<std::size_t>(firstWord + i / 32)] |= std::uint32_t(1) << (i % 32);
}

void FillGrid(sMatrix<std::int32_t>& g, const std::function<std::int32_t(int, int)>& value)
{
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c)
            g[r][c] = value(r, c);
}

sMatrix<std::int32_t> Numbered(int rows, int cols)
{
    sMatrix<std::int32_t> m(rows, cols);
    FillGrid(m, [cols](int r, int c) { return r * cols + c + 1; });
    return m;
}

bool Same(const sMatrix<std::int32_t>& a, const sMatrix<std::int32_t>& b)
{
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c)
            if (a[r][c] != b[r][c])
                return false;
    return true;
}

std::uint64_t Word64(const Block& b, int first)
{
    return b[static_cast<std::size_t>(first)] | (std::uint64_t(b[static_cast<std::size_t>(first + 1)]) << 32);
}

} // namespace

TEST(ImageHashCompare, IdenticalBlocksPassEveryLevel)
{
    std::mt19937 rng(3);
    Block a;
    for (auto& w : a)
        w = static_cast<std::uint32_t>(rng());
    const Block b = a;
    for (const testutil::sImageLevel& l : kImageLevels)
        EXPECT_TRUE(CompareImageHashes(a.data(), b.data(), l.a, l.b, l.c, l.d));
}

TEST(ImageHashCompare, TableOfCases)
{
    struct sCase
    {
        const char* what;
        testutil::sImageLevel limits;
        int dct;        // D: differing bits of words 6-9
        int wavelet;    // E: differing bits of words 4-5
        int histA;      // bits 0.. set in A's words 0-1
        int histB;      // bits set in B's words 0-1, from histOffsetB
        int histOffsetB;
        bool similar;
    };
    const testutil::sImageLevel wide{100, 100, 100, 100};
    const sCase cases[] = {
        {"level 6 identical", kImageLevels[6], 0, 0, 0, 0, 0, true},
        {"level 6 D 1", kImageLevels[6], 1, 0, 0, 0, 0, false},
        {"level 6 E 1", kImageLevels[6], 0, 1, 0, 0, 0, false},
        {"level 5 D 0 E 2", kImageLevels[5], 0, 2, 0, 0, 0, true},
        {"level 5 D 0 E 3", kImageLevels[5], 0, 3, 0, 0, 0, false},
        {"level 5 D 1 E 2", kImageLevels[5], 1, 2, 0, 0, 0, true},
        {"level 5 D 1 E 3", kImageLevels[5], 1, 3, 0, 0, 0, false},
        {"level 5 D 2 E 1", kImageLevels[5], 2, 1, 0, 0, 0, true},
        {"level 5 D 2 E 2", kImageLevels[5], 2, 2, 0, 0, 0, false},
        {"level 5 D 3 E 0", kImageLevels[5], 3, 0, 0, 0, 0, false},
        {"level 1 D 47 limit 17.33", kImageLevels[1], 47, 17, 0, 0, 0, true},
        {"level 1 D 47 E 18", kImageLevels[1], 47, 18, 0, 0, 0, false},
        {"level 0 D 53 limit 14", kImageLevels[0], 53, 14, 0, 0, 0, true},
        {"level 0 D 53 E 15", kImageLevels[0], 53, 15, 0, 0, 0, false},
        {"level 3 D 26 below the knee", kImageLevels[3], 26, 14, 0, 0, 0, true},
        {"level 3 D 36 above DctMax", kImageLevels[3], 36, 0, 0, 0, 0, false},
        {"c = a: D at the knee takes b", {10, 5, 10, 0}, 10, 5, 0, 0, 0, true},
        {"D 61: T = 2, equal words 0-1", wide, 61, 0, 5, 5, 0, true},
        {"D 62: T = -1", wide, 62, 0, 0, 0, 0, false},
        {"D 63 never", wide, 63, 0, 0, 0, 0, false},
        {"D 100 never", wide, 100, 0, 0, 0, 0, false},
        {"E 22: T = 60", wide, 0, 22, 0, 0, 0, true},
        {"E 23 never", wide, 0, 23, 0, 0, 0, false},
        {"E 24 never", wide, 0, 24, 0, 0, 0, false},
        {"E 25 never", wide, 0, 25, 0, 0, 0, false},
        {"T 100 ignores words 0-1", wide, 35, 0, 20, 20, 20, true},
        {"T 90, S = H = 0", wide, 36, 0, 0, 0, 0, true},
        {"T 90, S 1 H 1", wide, 36, 0, 1, 0, 0, false},
        {"T 90, S 10 H 1", wide, 36, 0, 10, 9, 0, true},
        {"T 90, S 10 H 20", wide, 36, 0, 10, 10, 10, false},
        {"T 2, S 50 H 1", wide, 61, 0, 50, 49, 0, true},
        {"T 2, S 49 H 1", wide, 61, 0, 49, 48, 0, false},
    };
    for (const sCase& c : cases) {
        Block a{};
        Block b{};
        SetBits(b, 6, c.dct);
        SetBits(b, 4, c.wavelet);
        SetBits(a, 0, c.histA);
        SetBits(b, 0, c.histB, c.histOffsetB);
        // The words 2-3 and 10-19 play no part.
        a[2] = 0x12345678;
        b[15] = 0x9ABCDEF0;
        EXPECT_EQ(CompareImageHashes(a.data(), b.data(), c.limits.a, c.limits.b, c.limits.c, c.limits.d), c.similar)
            << c.what;
        EXPECT_EQ(CompareImageHashes(b.data(), a.data(), c.limits.a, c.limits.b, c.limits.c, c.limits.d), c.similar)
            << c.what << " (swapped)";
    }
}

TEST(ImageHashCompare, PercentTableTellingValues)
{
    struct sCase
    {
        int e, d, percent;
    };
    const sCase cases[] = {
        {0, 0, 100},  {0, 35, 100}, {0, 36, 90},  {0, 61, 2},   {0, 62, -1},  {6, 36, 90},  {7, 35, 90},
        {14, 0, 100}, {15, 0, 90},  {16, 0, 80},  {17, 0, 80},  {18, 0, 75},  {18, 34, 75}, {18, 35, 70},
        {19, 0, 70},  {20, 0, 65},  {21, 0, 60},  {22, 0, 60},  {22, 45, 2},  {22, 46, -1}, {23, 0, -1},
        {24, 0, -1},  {25, 0, -1},  {-1, 0, -1},  {0, 63, -1},  {0, -1, -1},  {10, 57, 2},  {10, 58, -1},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ImagePercentTable(c.e, c.d), c.percent) << "T[" << c.e << "][" << c.d << "]";
}

TEST(ImageHashDifference, BlockSumsDifferingByMoreThan30SetTheirBit)
{
    struct sCase
    {
        int row, col;    // a cell of block (row / 3, col / 3)
        std::int32_t value;
        int bit;         // -1: none
    };
    const sCase cases[] = {
        {0, 0, 30, -1}, {0, 0, 31, 0},   {4, 7, 31, 10},
        {21, 21, 31, 63}, // block [7][7] compares with [0][0]
        {21, 9, 31, 59},  // block [7][3] compares with [0][4]
        {6, 23, 31, 23},  // block [2][7] compares with [3][0]
        {0, 0, -31, 63},  // [7][7] is now brighter than [0][0] by 31
        {0, 0, -30, -1},
    };
    for (const sCase& c : cases) {
        sMatrix<std::int32_t> grid(24, 24);
        grid.Fill(1000);
        grid[c.row][c.col] += c.value;
        sMatrix<std::int32_t> blocks(8, 8);
        std::uint32_t out[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        ComputeBlockDifferenceBits(blocks, grid, out);
        const std::uint64_t expected = c.bit < 0 ? 0 : std::uint64_t(1) << c.bit;
        EXPECT_EQ(out[0] | (std::uint64_t(out[1]) << 32), expected) << c.row << " " << c.col << " " << c.value;
        EXPECT_EQ(blocks[c.row / 3][c.col / 3], 9000 + c.value);
    }
}

TEST(ImageHash, FlatGridWritesWords2To19Only)
{
    TImageHash hash(24);
    hash.grid.Fill(123456);
    Block block;
    block.fill(0xA5A5A5A5);
    hash.ComputeHash(block.data());
    EXPECT_EQ(block[0], 0xA5A5A5A5u);
    EXPECT_EQ(block[1], 0xA5A5A5A5u);
    EXPECT_EQ(block[2], 0u); // no block brighter than its neighbour
    EXPECT_EQ(block[3], 0u);
    // A flat grid gives equal coefficients within each sub-band block, so the
    // bands that lie in one block (0-4: LL_3, LH_3, HL_3; 6: LH_2, bits 36-41)
    // have every coefficient equal to their mean, and each sets its bit.
    EXPECT_EQ(block[4] & 0x00FFFFFFu, 0x00FFFFFFu);
    EXPECT_EQ(block[5] & 0x000003F0u, 0x000003F0u);
}

TEST(ImageHash, MarksAreStrictlyAboveTheRectangleMean)
{
    sMatrix<float> d(24, 24);
    sMatrix<std::uint8_t> marks(24, 24);
    d.Fill(2.5f);
    marks.Fill(7);
    MarkAboveRegionMean(d, marks, 0, 0, 4, 4);
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c)
            ASSERT_EQ(marks[r][c], 0) << r << " " << c; // equal to the mean: no mark
    EXPECT_EQ(marks[5][5], 7); // outside: not written
    d[2][3] = 3.0f;
    MarkAboveRegionMean(d, marks, 0, 0, 4, 4);
    EXPECT_EQ(marks[2][3], 1);
    EXPECT_EQ(marks[0][1], 0);

    // The DC term counts as 0 in the first rectangle and is restored.
    d.Fill(0.0f);
    d[0][0] = 1e6f;
    d[0][1] = 1.0f;
    MarkDctCoefficients(d, marks);
    EXPECT_EQ(d[0][0], 1e6f);
    EXPECT_EQ(marks[0][1], 1);
    EXPECT_EQ(marks[1][0], 0);
}

TEST(ImageHash, ScanRunsAlongTheAntiDiagonals)
{
    const int expected[][2] = {{0, 1}, {1, 0}, {0, 2}, {1, 1}, {2, 0}, {0, 3}, {1, 2}, {2, 1}, {3, 0}, {0, 4}};
    for (int i = 0; i < 10; ++i) {
        int r = -1;
        int c = -1;
        DctScanPosition(i, r, c);
        EXPECT_EQ(r, expected[i][0]) << i;
        EXPECT_EQ(c, expected[i][1]) << i;
    }
    int r = -1;
    int c = -1;
    DctScanPosition(63, r, c); // the last variant bit: anti-diagonal 10, row 9
    EXPECT_EQ(r, 9);
    EXPECT_EQ(c, 1);
    DctScanPosition(127, r, c); // the last bit: anti-diagonal 15, row 8
    EXPECT_EQ(r, 8);
    EXPECT_EQ(c, 7);
}

TEST(ImageHash, OneCosinePatternMarksItsOwnScanBit)
{
    // A grid of one DCT basis pattern (u, v) has one large coefficient; inside
    // the first rectangle (rows and columns 0-4) only its scan bit is set, or,
    // with the pattern negated, every bit but its own.
    const double pi = 3.14159265358979323846;
    const int patterns[][2] = {{0, 1}, {1, 0}, {1, 1}, {2, 0}, {0, 3}, {4, 4}, {3, 2}};
    for (const auto& p : patterns)
        for (double amplitude : {50000.0, -50000.0}) {
            TImageHash hash(24);
            FillGrid(hash.grid, [&](int row, int col) {
                return static_cast<std::int32_t>(std::lround(100000.0 + amplitude * std::cos((2 * row + 1) * p[0] * pi / 48) *
                                                                            std::cos((2 * col + 1) * p[1] * pi / 48)));
            });
            Block block{};
            hash.ComputeHash(block.data());
            for (int i = 0; i < 128; ++i) {
                int r = 0;
                int c = 0;
                DctScanPosition(i, r, c);
                if (r > 4 || c > 4)
                    continue;
                const bool own = r == p[0] && c == p[1];
                const bool bit = (block[static_cast<std::size_t>(6 + i / 32)] >> (i % 32)) & 1;
                EXPECT_EQ(bit, amplitude > 0 ? own : !own) << p[0] << "," << p[1] << " scan " << i;
            }
        }
}

TEST(ImageHash, VariantWordsEqualTheHashOfTheTurnedGrid)
{
    struct sVariant
    {
        int word;
        std::function<void(sMatrix<std::int32_t>&)> turn;
    };
    const sVariant variants[] = {
        {10, RotateMatrix270},
        {12, RotateMatrix180},
        {14, RotateMatrix90},
        {16, [](sMatrix<std::int32_t>& g) {
             for (int r = 0; r < g.rows / 2; ++r)
                 std::swap_ranges(g[r], g[r] + g.cols, g[g.rows - 1 - r]);
         }},
        {18, [](sMatrix<std::int32_t>& g) {
             for (int r = 0; r < g.rows; ++r)
                 std::reverse(g[r], g[r] + g.cols);
         }},
    };
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::int32_t> noise(0, 20000);
        // A slope and noise: a picture with a direction.
        auto value = [&](int r, int c) { return 40000 * r + 15000 * c + noise(rng); };
        TImageHash hash(24);
        FillGrid(hash.grid, value);
        Block block{};
        hash.ComputeHash(block.data());

        for (const sVariant& v : variants) {
            TImageHash turned(24);
            turned.grid.CopyFrom(hash.grid);
            v.turn(turned.grid);
            Block other{};
            turned.ComputeHash(other.data());
            EXPECT_EQ(Word64(other, 6), Word64(block, v.word)) << "seed " << seed << " words " << v.word;
        }
    }
}

TEST(ImageHash, ComputeHashNeedsA24By24Grid)
{
    TImageHash hash(16);
    hash.grid.Fill(1);
    Block block{};
    EXPECT_THROW(hash.ComputeHash(block.data()), ExceptionEx);
}

TEST(ImageHashRotate, QuarterTurnsFollowTheirDefinitionsAndRestore)
{
    for (int n : {2, 3, 5, 6, 24}) {
        const sMatrix<std::int32_t> original = Numbered(n, n);
        sMatrix<std::int32_t> m = Numbered(n, n);
        RotateMatrix90(m);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_EQ(m[r][c], original[n - 1 - c][r]) << "90 n=" << n;
        RotateMatrix270(m);
        EXPECT_TRUE(Same(m, original)) << "90 then 270, n=" << n;
        RotateMatrix270(m);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_EQ(m[r][c], original[c][n - 1 - r]) << "270 n=" << n;
        RotateMatrix90(m);
        for (int i = 0; i < 4; ++i)
            RotateMatrix90(m);
        EXPECT_TRUE(Same(m, original)) << "four 90, n=" << n;
        RotateMatrix90(m);
        RotateMatrix90(m);
        sMatrix<std::int32_t> half = Numbered(n, n);
        RotateMatrix180(half);
        EXPECT_TRUE(Same(m, half)) << "two 90 = 180, n=" << n;
    }
}

TEST(ImageHashRotate, HalfTurn)
{
    sMatrix<std::int32_t> m = Numbered(6, 6);
    const std::int32_t a = m[1][1];
    const std::int32_t b = m[4][4];
    RotateMatrix180(m);
    EXPECT_EQ(m[4][4], a);
    EXPECT_EQ(m[1][1], b);
    for (int rows : {3, 5})
        for (int cols : {3, 4}) {
            const sMatrix<std::int32_t> original = Numbered(rows, cols);
            sMatrix<std::int32_t> t = Numbered(rows, cols);
            RotateMatrix180(t);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    ASSERT_EQ(t[r][c], original[rows - 1 - r][cols - 1 - c]) << rows << "x" << cols;
        }
}

TEST(ImageHashRotate, CentreAndSmallMatricesStay)
{
    for (auto turn : {RotateMatrix90, RotateMatrix180, RotateMatrix270}) {
        sMatrix<std::int32_t> m = Numbered(5, 5);
        const std::int32_t centre = m[2][2];
        turn(m);
        EXPECT_EQ(m[2][2], centre);
        for (int cols : {1, 4}) {
            sMatrix<std::int32_t> one = Numbered(1, cols);
            const sMatrix<std::int32_t> before = Numbered(1, cols);
            turn(one);
            EXPECT_TRUE(Same(one, before)) << cols;
        }
        sMatrix<std::int32_t> empty(0, 0);
        turn(empty);
        // A quarter turn cannot be made in place on a matrix that is not square.
        if (turn != RotateMatrix180) {
            sMatrix<std::int32_t> wide = Numbered(3, 4);
            turn(wide);
            EXPECT_TRUE(Same(wide, Numbered(3, 4)));
        }
    }
}
