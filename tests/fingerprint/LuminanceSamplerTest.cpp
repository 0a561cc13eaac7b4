#include "fingerprint/LuminanceSampler.h"

#include <climits>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fingerprint/ImageHash.h"
#include "media/MediaInfo.h"

namespace {

// A picture in memory: rows top-down, pixels of 1, 3 or 4 bytes (blue,
// green, red, alpha), rows padded to a multiple of 4 bytes as bitmaps are.
struct sPicture
{
    int width = 0;
    int height = 0;
    int bytes = 1;
    int stride = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t* At(int x, int y) { return pixels.data() + static_cast<std::size_t>(y) * stride + x * bytes; }
};

using Colour = std::function<std::uint32_t(int x, int y)>; // 0x00RRGGBB

sPicture MakePicture(int width, int height, int bytes, const Colour& colour)
{
    sPicture p;
    p.width = width;
    p.height = height;
    p.bytes = bytes;
    p.stride = (width * bytes + 3) / 4 * 4;
    p.pixels.assign(static_cast<std::size_t>(p.stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            std::uint8_t* px = p.At(x, y);
            if (bytes == 1) {
                px[0] = static_cast<std::uint8_t>(c & 0xFF);
            } else {
                px[0] = static_cast<std::uint8_t>(c & 0xFF);
                px[1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
                px[2] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
                if (bytes == 4)
                    px[3] = 0x55;
            }
        }
    return p;
}

Colour Grey(const std::function<int(int, int)>& value)
{
    return [value](int x, int y) {
        const auto v = static_cast<std::uint32_t>(value(x, y));
        return (v << 16) | (v << 8) | v;
    };
}

// The grid value of one pixel: the byte, or 3R + 6G + B.
std::int32_t SampleOf(const sPicture& p, std::uint32_t colour)
{
    if (p.bytes == 1)
        return static_cast<std::int32_t>(colour & 0xFF);
    return static_cast<std::int32_t>(3 * ((colour >> 16) & 0xFF) + 6 * ((colour >> 8) & 0xFF) + (colour & 0xFF));
}

class LuminanceGrid : public ::testing::Test
{
protected:
    LuminanceGrid() { sampler.ImageHash = &hash; }

    // Describes the picture and computes the grid; false when refused.
    bool Run(sPicture& p, int border = 0, int mode = 0, int angle = 0)
    {
        sampler.BorderPercent = border;
        sampler.BorderMode = mode;
        if (InitLuminanceSampling(sampler, p.pixels.data(), p.stride, p.bytes * 8, p.width, p.height, 0, 0, nullptr))
            return false;
        return !ComputeLuminanceGrid(sampler, angle);
    }

    std::uint32_t HistogramTotal() const
    {
        return std::accumulate(std::begin(sampler.Histogram), std::end(sampler.Histogram), 0u);
    }

    sMatrix<std::int32_t> GridCopy() const
    {
        sMatrix<std::int32_t> g(24, 24);
        g.CopyFrom(hash.grid);
        return g;
    }

    static bool Same(const sMatrix<std::int32_t>& a, const sMatrix<std::int32_t>& b)
    {
        return std::equal(a.Cells(), a.Cells() + a.CellCount(), b.Cells());
    }

    TImageHash hash{24};
    TLuminanceSampler sampler;
};

} // namespace

TEST_F(LuminanceGrid, TwentyFourPixelsMakeOneCellEach)
{
    const Colour colour = [](int x, int y) { return static_cast<std::uint32_t>((x * 10) << 16 | (y * 7) << 8 | (x + y)); };
    for (int bytes : {1, 3, 4})
        for (int border : {0, 10, 50, 1000})
            for (int mode : {0, 1, 2}) {
                sPicture p = MakePicture(24, 24, bytes, colour);
                ASSERT_TRUE(Run(p, border, mode));
                EXPECT_NE(sampler.WeightedCellSampler, nullptr);
                EXPECT_EQ(sampler.WholeCellSampler, nullptr);
                for (int i = 0; i < 24; ++i)
                    for (int j = 0; j < 24; ++j)
                        ASSERT_EQ(hash.grid[i][j], SampleOf(p, colour(j, i)))
                            << bytes << " bytes, border " << border << " mode " << mode << " [" << i << "][" << j << "]";
            }
}

TEST_F(LuminanceGrid, TwentyFivePixelsShareTheirEdgesByWeight)
{
    // Cell size 25/24: every cell covers 1.085 pixels of white, split over
    // two pixel columns and rows; only the truncation of each weighted
    // product is lost (at most 6 per cell here).
    sPicture p = MakePicture(25, 25, 3, [](int, int) { return 0xFFFFFFu; });
    ASSERT_TRUE(Run(p));
    const double cellArea = (25.0 / 24) * (25.0 / 24);
    std::int64_t total = 0;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            const std::int32_t v = hash.grid[i][j];
            total += v;
            ASSERT_LE(v, cellArea * 2550 + 1) << i << " " << j;
            ASSERT_GE(v, cellArea * 2550 - 6) << i << " " << j;
        }
    EXPECT_LE(total, 25 * 25 * 2550 + 576);
    EXPECT_GE(total, 25 * 25 * 2550 - 576 * 6);
    EXPECT_EQ(sampler.Histogram[63], 576u);

    // Pixel 1 straddles cells 0 and 1: cell 0 takes 1/24 of it, cell 1 the rest.
    sPicture dot = MakePicture(25, 25, 1, [](int x, int y) { return x == 1 && y == 0 ? 240u : 0u; });
    ASSERT_TRUE(Run(dot));
    EXPECT_NEAR(hash.grid[0][0], 10, 1);  // 240 x 1/24, truncated after float rounding
    EXPECT_NEAR(hash.grid[0][1], 230, 1); // 240 x 23/24
    EXPECT_EQ(hash.grid[0][2], 0);
    EXPECT_EQ(hash.grid[1][0], 0);
    EXPECT_EQ(hash.grid[1][1], 0);
}

TEST(LuminanceBorders, ModesAndClamp)
{
    struct sCase
    {
        int width, height, percent, mode, bx, by;
    };
    const sCase cases[] = {
        {4000, 1000, 10, 0, 400, 100}, {4000, 1000, 10, 1, 100, 100}, {4000, 1000, 10, 2, 400, 400},
        {4000, 1000, 10, 7, 400, 100}, {30, 30, 20, 0, 3, 3},          {31, 31, 50, 0, 3, 3},
        {24, 24, 25, 2, 0, 0},         {25, 25, 25, 1, 0, 0},          {4000, 1000, -5, 0, 0, 0},
        {4000, 1000, INT_MAX, 2, 1988, 488}, {1000, 4000, 48, 1, 480, 480}, {1000, 4000, 49, 1, 488, 490},
    };
    for (const sCase& c : cases) {
        int bx = -1;
        int by = -1;
        LuminanceBorders(c.width, c.height, c.percent, c.mode, bx, by);
        EXPECT_EQ(bx, c.bx) << c.width << "x" << c.height << " " << c.percent << "% mode " << c.mode;
        EXPECT_EQ(by, c.by) << c.width << "x" << c.height << " " << c.percent << "% mode " << c.mode;
    }
}

TEST_F(LuminanceGrid, BorderClampKeepsTwentyFourInnerPixels)
{
    const auto value = [](int x, int y) { return (x * 7 + y * 3) % 256; };
    sPicture p = MakePicture(30, 30, 1, Grey(value));
    ASSERT_TRUE(Run(p, 20));
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            ASSERT_EQ(hash.grid[i][j], value(3 + j, 3 + i)) << i << " " << j;
}

TEST_F(LuminanceGrid, BorderModesLeaveOutExactlyTheirBorder)
{
    // White border, black inside: the grid is 0 exactly when the border left
    // out is the white frame; one white column or row more inside shows.
    struct sCase
    {
        int mode, bx, by;
    };
    for (const sCase c : {sCase{0, 400, 100}, sCase{1, 100, 100}, sCase{2, 400, 400}}) {
        for (int extra : {0, 1, 2}) {
            const Colour frame = [&](int x, int y) {
                const bool inside = x >= c.bx + (extra == 1) && x < 4000 - c.bx && y >= c.by + (extra == 2) && y < 1000 - c.by;
                return inside ? 0u : 0xFFFFFFu;
            };
            sPicture p = MakePicture(4000, 1000, 1, frame);
            ASSERT_TRUE(Run(p, 10, c.mode));
            const sMatrix<std::int32_t> g = GridCopy();
            std::int64_t total = 0;
            for (std::size_t k = 0; k < g.CellCount(); ++k)
                total += g.Cells()[k];
            if (extra == 0)
                EXPECT_EQ(total, 0) << "mode " << c.mode;
            else if (extra == 1)
                EXPECT_GT(g[12][0], 0) << "mode " << c.mode << ": the first inner column";
            else
                EXPECT_GT(g[0][12], 0) << "mode " << c.mode << ": the first inner row";
        }
    }
}

TEST_F(LuminanceGrid, WholePixelCellsFromAThousandPixelsOnBothSides)
{
    struct sCase
    {
        int width, height, bytes;
        CellSampler whole;
        CellSampler weighted;
    };
    const sCase cases[] = {
        {1000, 999, 1, nullptr, SampleWeightedCell8},  {999, 1000, 1, nullptr, SampleWeightedCell8},
        {1000, 1000, 1, SampleWholeCell8, nullptr},    {1000, 1000, 3, SampleWholeCell24, nullptr},
        {1000, 1000, 4, SampleWholeCell32, nullptr},   {24, 24, 3, nullptr, SampleWeightedCell24},
        {24, 24, 4, nullptr, SampleWeightedCell32},
    };
    for (const sCase& c : cases) {
        sPicture p = MakePicture(c.width, c.height, c.bytes, Grey([](int x, int y) { return (x ^ y) & 0xFF; }));
        ASSERT_TRUE(Run(p));
        EXPECT_EQ(sampler.WholeCellSampler, c.whole) << c.width << "x" << c.height << " " << c.bytes;
        EXPECT_EQ(sampler.WeightedCellSampler, c.weighted) << c.width << "x" << c.height << " " << c.bytes;
    }
    // A 10 % border on 1250 x 1250 leaves 1000 x 1000 inside: whole pixels.
    sPicture p = MakePicture(1250, 1250, 1, Grey([](int, int) { return 9; }));
    ASSERT_TRUE(Run(p, 10));
    EXPECT_EQ(sampler.WholeCellSampler, SampleWholeCell8);
}

TEST_F(LuminanceGrid, SubSamplingSteps)
{
    struct sCase
    {
        int side, step;
    };
    for (const sCase c : {sCase{1103, 1}, sCase{1104, 1}, sCase{2159, 1}, sCase{2160, 2}, sCase{3300, 3}}) {
        sPicture wide = MakePicture(c.side, 24, 1, Grey([](int, int) { return 1; }));
        ASSERT_TRUE(Run(wide));
        EXPECT_EQ(sampler.ColumnStep, c.step) << c.side;
        EXPECT_EQ(sampler.RowStep, 1) << c.side;
        sPicture tall = MakePicture(24, c.side, 1, Grey([](int, int) { return 1; }));
        ASSERT_TRUE(Run(tall));
        EXPECT_EQ(sampler.ColumnStep, 1) << c.side;
        EXPECT_EQ(sampler.RowStep, c.step) << c.side;
    }
}

TEST_F(LuminanceGrid, HistogramBinsOfMeans)
{
    struct sCase
    {
        int width, height, bytes, grey, bin;
    };
    const sCase cases[] = {
        {24, 24, 1, 255, 63},     {1000, 1000, 3, 255, 63}, {1200, 1000, 4, 255, 63}, {24, 24, 3, 255, 63},
        {24, 24, 1, 252, 63},     {24, 24, 1, 251, 62},     {1000, 1000, 1, 0, 0},    {100, 100, 3, 130, 32},
    };
    for (const sCase& c : cases) {
        sPicture p = MakePicture(c.width, c.height, c.bytes, Grey([&](int, int) { return c.grey; }));
        ASSERT_TRUE(Run(p));
        EXPECT_EQ(sampler.Histogram[c.bin], 576u) << c.width << "x" << c.height << " grey " << c.grey;
        EXPECT_EQ(HistogramTotal(), 576u);
    }
}

TEST_F(LuminanceGrid, BrightCellsAboveTheirNominalSamplesLeaveTheHistogram)
{
    // 3000 x 500 is weighted with a column step of 2: each cell row reads 63
    // columns for a nominal 62.5, so white cells average 257.
    sPicture p = MakePicture(3000, 500, 1, Grey([](int, int) { return 255; }));
    ASSERT_TRUE(Run(p));
    EXPECT_EQ(sampler.ColumnStep, 2);
    EXPECT_EQ(HistogramTotal(), 0u);
    sPicture narrower = MakePicture(1000, 500, 1, Grey([](int, int) { return 255; }));
    ASSERT_TRUE(Run(narrower));
    EXPECT_EQ(sampler.Histogram[63], 576u);
}

TEST_F(LuminanceGrid, AnglesTurnTheGridOrLeaveIt)
{
    sPicture p = MakePicture(200, 150, 3, [](int x, int y) { return static_cast<std::uint32_t>(x * 1000 + y * 37); });
    ASSERT_TRUE(Run(p));
    const sMatrix<std::int32_t> plain = GridCopy();
    struct sCase
    {
        int angle;
        void (*turn)(sMatrix<std::int32_t>&);
    };
    // The angle of the media record: 270 (orientation 6) is shown turned a
    // quarter clockwise, 90 (orientation 8) counter-clockwise; row 0 is the top.
    const sCase cases[] = {{90, RotateMatrix270}, {180, RotateMatrix180}, {270, RotateMatrix90},
                           {-90, nullptr},        {45, nullptr},          {0, nullptr},
                           {360, nullptr}};
    for (const sCase& c : cases) {
        ASSERT_TRUE(Run(p, 0, 0, c.angle));
        sMatrix<std::int32_t> expected(24, 24);
        expected.CopyFrom(plain);
        if (c.turn != nullptr)
            c.turn(expected);
        EXPECT_TRUE(Same(hash.grid, expected)) << c.angle;
    }
}

// Each EXIF orientation by its definition: where the stored row 0 and column
// 0 are shown.
TEST(LuminanceGridOrientation, EveryOrientationShowsThePictureAsTheTagSays)
{
    constexpr int n = 24;
    sMatrix<std::int32_t> stored(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            stored[r][c] = r * 100 + c;
    struct sCase
    {
        std::uint32_t orientation;
        // The stored cell that the shown cell (r, c) holds.
        std::pair<int, int> (*from)(int r, int c);
    };
    const auto same = [](int r, int c) { return std::pair{r, c}; };
    const sCase cases[] = {
        {1, same},
        {2, same}, // mirrors alone stay as stored
        {4, same},
        {0, same},
        {9, same},
        {3, [](int r, int c) { return std::pair{n - 1 - r, n - 1 - c}; }},
        {5, [](int r, int c) { return std::pair{c, r}; }},         // row 0 is the left side, column 0 the top
        {6, [](int r, int c) { return std::pair{n - 1 - c, r}; }}, // row 0 is the right side, column 0 the top
        {7, [](int r, int c) { return std::pair{n - 1 - c, n - 1 - r}; }}, // right side, bottom
        {8, [](int r, int c) { return std::pair{c, n - 1 - r}; }},         // left side, bottom
    };
    for (const sCase& c : cases) {
        sMatrix<std::int32_t> grid(n, n);
        grid.CopyFrom(stored);
        OrientLuminanceGrid(grid, c.orientation);
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                const auto [sr, sc] = c.from(r, col);
                ASSERT_EQ(grid[r][col], stored[sr][sc]) << "orientation " << c.orientation << " at " << r << "," << col;
            }
    }
}

TEST_F(LuminanceGrid, GreyIn8And24And32BitsAgree)
{
    std::mt19937 rng(12);
    std::vector<std::uint8_t> grey(1200 * 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1200; ++x)
            grey[static_cast<std::size_t>(y * 1200 + x)] = static_cast<std::uint8_t>((x / 5 + y / 7 + rng() % 64) & 0xFF);
    const auto value = [&](int x, int y) { return grey[static_cast<std::size_t>(y * 1200 + x)]; };

    sPicture p8 = MakePicture(1200, 1200, 1, Grey(value));
    ASSERT_TRUE(Run(p8));
    ASSERT_EQ(sampler.WholeCellSampler, SampleWholeCell8);
    const sMatrix<std::int32_t> grid8 = GridCopy();
    std::vector<std::uint32_t> histogram8(std::begin(sampler.Histogram), std::end(sampler.Histogram));
    EXPECT_EQ(HistogramTotal(), 576u);

    for (int bytes : {3, 4}) {
        sPicture p = MakePicture(1200, 1200, bytes, Grey(value));
        ASSERT_TRUE(Run(p));
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 24; ++j)
                ASSERT_EQ(hash.grid[i][j], 10 * grid8[i][j]) << bytes << " [" << i << "][" << j << "]";
        EXPECT_EQ(std::vector<std::uint32_t>(std::begin(sampler.Histogram), std::end(sampler.Histogram)), histogram8)
            << bytes;
    }
}

TEST_F(LuminanceGrid, BottomUpRowsGiveTheSameGrid)
{
    const Colour colour = [](int x, int y) { return static_cast<std::uint32_t>((x * 3) << 8 | (y * 5 & 0xFF)); };
    sPicture topDown = MakePicture(77, 61, 3, colour);
    ASSERT_TRUE(Run(topDown));
    const sMatrix<std::int32_t> expected = GridCopy();

    // The same picture stored bottom-up, described from its top row upwards.
    sPicture bottomUp = topDown;
    for (int y = 0; y < 61; ++y)
        std::copy(topDown.At(0, y), topDown.At(0, y) + topDown.stride, bottomUp.At(0, 60 - y));
    ASSERT_FALSE(InitLuminanceSampling(sampler, bottomUp.At(0, 60), -bottomUp.stride, 24, 77, 61, 0, 0, nullptr));
    ASSERT_FALSE(ComputeLuminanceGrid(sampler, 0));
    EXPECT_TRUE(Same(hash.grid, expected));
}

TEST_F(LuminanceGrid, BuffersOutsideTheContractAreRefused)
{
    std::vector<std::uint8_t> pixels(64 * 64 * 4, 200);
    // Bit depths other than 8, 24, 32 change nothing.
    ASSERT_FALSE(InitLuminanceSampling(sampler, pixels.data(), 64, 8, 64, 64, 0, 0, nullptr));
    for (int bits : {0, 1, 4, 15, 16, 48, 64}) {
        EXPECT_TRUE(InitLuminanceSampling(sampler, nullptr, 1, bits, 5, 5, 90, 7, nullptr)) << bits;
        EXPECT_EQ(sampler.Pixels, pixels.data());
        EXPECT_EQ(sampler.BitsPerPixel, 8);
        EXPECT_EQ(sampler.Width, 64);
    }

    struct sCase
    {
        const char* what;
        const std::uint8_t* pixels;
        int stride, bits, width, height;
    };
    const sCase cases[] = {
        {"23 wide", pixels.data(), 64, 8, 23, 64},   {"23 high", pixels.data(), 64, 8, 64, 23},
        {"empty", pixels.data(), 64, 8, 0, 0},       {"negative size", pixels.data(), 64, 8, -64, 64},
        {"no pixels", nullptr, 64, 8, 64, 64},       {"short rows", pixels.data(), 63, 8, 64, 64},
        {"short colour rows", pixels.data(), 64 * 3 - 1, 24, 64, 30},
    };
    for (const sCase& c : cases) {
        hash.grid.Fill(-7);
        sampler.Histogram[5] = 99;
        ASSERT_FALSE(InitLuminanceSampling(sampler, c.pixels, c.stride, c.bits, c.width, c.height, 0, 0, nullptr));
        sampler.Histogram[5] = 99;
        EXPECT_TRUE(ComputeLuminanceGrid(sampler, 0)) << c.what;
        EXPECT_EQ(hash.grid[0][0], -7) << c.what;
        EXPECT_EQ(hash.grid[23][23], -7) << c.what;
        EXPECT_EQ(sampler.Histogram[5], 99u) << c.what;
    }

    // Without an image hash, or with one whose grid is not 24 x 24.
    ASSERT_FALSE(InitLuminanceSampling(sampler, pixels.data(), 64, 8, 64, 64, 0, 0, nullptr));
    sampler.ImageHash = nullptr;
    EXPECT_TRUE(ComputeLuminanceGrid(sampler, 0));
    TImageHash small(16);
    sampler.ImageHash = &small;
    EXPECT_TRUE(ComputeLuminanceGrid(sampler, 0));
}

TEST_F(LuminanceGrid, NegativeBorderCountsAsZero)
{
    sPicture p = MakePicture(100, 80, 1, Grey([](int x, int y) { return (x * 2 + y) & 0xFF; }));
    ASSERT_TRUE(Run(p, 0));
    const sMatrix<std::int32_t> expected = GridCopy();
    for (int border : {-1, -10, -50, INT_MIN})
        for (int mode : {0, 1, 2}) {
            ASSERT_TRUE(Run(p, border, mode));
            EXPECT_TRUE(Same(hash.grid, expected)) << border << " mode " << mode;
        }
}

TEST_F(LuminanceGrid, SourceFactsFromTheRecordOrTheArguments)
{
    std::vector<std::uint8_t> pixels(32 * 32 * 3);
    sampler.Histogram[3] = 4;
    ASSERT_FALSE(InitLuminanceSampling(sampler, pixels.data(), 96, 24, 32, 32, 270, 61, nullptr));
    EXPECT_EQ(sampler.BytesPerPixel, 3);
    EXPECT_EQ(sampler.Histogram[3], 0u);
    EXPECT_EQ(sampler.SourceWidth, 32);
    EXPECT_EQ(sampler.SourceHeight, 32);
    EXPECT_EQ(sampler.SourceRotation, 270);
    EXPECT_EQ(sampler.SourceBitDepth, 24);
    EXPECT_EQ(sampler.SourceCodecId, 61);

    TMediaInfo info;
    info.Width = 4000;
    info.Height = 3000;
    info.BitDepth = 48;
    info.Codec = 7;
    ASSERT_FALSE(InitLuminanceSampling(sampler, pixels.data(), 96, 24, 32, 32, 90, 61, &info));
    EXPECT_EQ(sampler.Width, 32);
    EXPECT_EQ(sampler.SourceWidth, 4000);
    EXPECT_EQ(sampler.SourceHeight, 3000);
    EXPECT_EQ(sampler.SourceRotation, TMediaInfo::kUnknownRotation);
    EXPECT_EQ(sampler.SourceBitDepth, 48);
    EXPECT_EQ(sampler.SourceCodecId, 7);
}

TEST(HistogramSignature, BinsAtLeastTheMean)
{
    std::uint32_t histogram[64] = {};
    std::uint32_t words[2] = {1, 2};
    HistogramSignature(histogram, words); // mean 0: every bin holds at least it
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);

    histogram[0] = 500;
    histogram[33] = 76; // 593 / 64 = 9
    histogram[40] = 8;
    histogram[41] = 9;
    HistogramSignature(histogram, words);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], (1u << 1) | (1u << 9));
}
