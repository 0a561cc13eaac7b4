// The video frame hash: its bits against a DCT computed here in double, the
// quality marks, the content box and blank test, the sampling steps, the
// rotations, and frames that the hash refuses. Frames are BMP images built
// in memory, as the decoder hands them over.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include "common/BmpFrames.h"
#include "common/GuardedBytes.h"
#include "common/ImageFixtures.h"
#include "fingerprint/VideoHash.h"
#include "mediabase/BitmapEx.h"

namespace {

using namespace testutil;

// A photograph-like picture whose every line holds bright samples, so that
// no line of it counts as a border.
QImage Picture(int width, int height, std::uint32_t seed)
{
    QImage image = PlasmaImage(width, height, seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(30 + qRed(row[x]) * 200 / 255, 30 + qGreen(row[x]) * 200 / 255,
                          30 + qBlue(row[x]) * 200 / 255);
    }
    return image;
}

VideoSubHash HashOf(TVideoHash& hasher, const QByteArray& bmp, int rotation = 0, bool testBlank = false,
                    bool computeHash = true)
{
    VideoSubHash result;
    hasher.HashFrame(bmp.constData(), std::uint64_t(bmp.size()), rotation, result, testBlank, computeHash);
    return result;
}

// The coefficients of bits 0 to 31, as the hash is documented.
const int kTable[32][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3},
                           {3, 0}, {3, 1}, {3, 2}, {3, 3}, {0, 4}, {1, 4}, {4, 0}, {4, 1}, {0, 5}, {1, 5}, {5, 0},
                           {5, 1}, {2, 4}, {4, 2}, {2, 5}, {5, 2}, {4, 3}, {3, 4}, {5, 3}, {3, 5}, {4, 4}};

// The hash of a 16 x 16 grid ([row][column]) from the orthonormal DCT-II in
// double: D[u][v] over rows (u) and columns (v), the DC term 0, each bit set
// when its coefficient is above a sixteenth of its 4 x 4 block's sum.
std::uint32_t ExpectedHash(const std::vector<std::vector<double>>& x)
{
    double d[16][16];
    for (int u = 0; u < 16; ++u)
        for (int v = 0; v < 16; ++v) {
            double sum = 0.0;
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c)
                    sum += x[r][c] * std::cos((2 * r + 1) * u * M_PI / 32) * std::cos((2 * c + 1) * v * M_PI / 32);
            d[u][v] = sum * (u == 0 ? std::sqrt(1.0 / 16) : std::sqrt(2.0 / 16)) *
                      (v == 0 ? std::sqrt(1.0 / 16) : std::sqrt(2.0 / 16));
        }
    d[0][0] = 0.0;
    std::uint32_t hash = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const int u = kTable[bit][0];
        const int v = kTable[bit][1];
        double block = 0.0;
        for (int r = u / 4 * 4; r < u / 4 * 4 + 4; ++r)
            for (int c = v / 4 * 4; c < v / 4 * 4 + 4; ++c)
                block += d[r][c];
        if (d[u][v] > block / 16)
            hash |= 1u << bit;
    }
    return hash;
}

TEST(VideoHash, BitsFollowTheTableAndTheRotation)
{
    TVideoDct dct;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const sMatrix<std::int32_t> grid = RandomGrid(16, seed, 2000000);
        std::vector<std::vector<double>> x(16, std::vector<double>(16));
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                x[r][c] = grid[r][c];
        // Turned clockwise by 90, 180, 270: [r][c] from [n-1-c][r], twice, thrice.
        const auto turn = [](const std::vector<std::vector<double>>& m) {
            std::vector<std::vector<double>> t(16, std::vector<double>(16));
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c)
                    t[r][c] = m[15 - c][r];
            return t;
        };
        const struct
        {
            int rotation;
            int quarters;
        } cases[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {-90, 0}, {45, 0}, {360, 0}, {-270, 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " rotation " << c.rotation);
            auto turned = x;
            for (int q = 0; q < c.quarters; ++q)
                turned = turn(turned);
            dct.cells.CopyFrom(grid);
            EXPECT_EQ(dct.ComputeHash(c.rotation), ExpectedHash(turned));
            // The output keeps the whole grid's DC term: a sixteenth of its sum.
            double sum = 0.0;
            for (const auto& row : x)
                for (const double v : row)
                    sum += v;
            EXPECT_NEAR((*dct.output)[0][0], sum / 16, sum * 1e-6);
        }
    }
}

TEST(VideoHash, Quality)
{
    const struct
    {
        std::uint32_t hash;
        std::uint32_t quality;
    } cases[] = {
        {0x00000000, 2}, {0x00000007, 2}, {0x80000003, 2}, {0x0000000F, 1}, {0x10010101, 1},
        {0xFFFFFFF0, 1}, {0xFFFFFFF8, 2}, {0xFFFFFFFF, 2}, {0xFEFEFEFE, 2}, {0xFEFEFEFC, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoHashQuality(c.hash), c.quality) << std::hex << c.hash;
}

TEST(VideoHash, NoContentBoxLeavesHashAndBlank)
{
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage small(64, 48, QImage::Format_RGB32); // content 20 of 64 columns: under 40 %
    small.fill(Qt::black);
    small.setPixel(20, 10, qRgb(200, 200, 200));
    small.setPixel(39, 30, qRgb(200, 200, 200));
    TVideoHash hasher;
    for (const QImage& frame : {black, small})
        for (const int bits : {8, 24})
            for (const bool testBlank : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, blank test " << testBlank);
                const VideoSubHash r = HashOf(hasher, BmpFrame(frame, bits), 0, testBlank, true);
                EXPECT_EQ(r.Hash, 0u);
                EXPECT_EQ(r.Quality, 2u);
                EXPECT_EQ(r.Blank, -1);
            }
}

// A 50 x 20 frame with no border: 1000 samples, one per pixel. Grey 100
// with 80 bright pixels is 92.0 % in one band: not blank; 79 bright: blank.
TEST(VideoHash, BlankTestAlone)
{
    TVideoHash hasher;
    for (const int bright : {80, 79}) {
        QImage frame(50, 20, QImage::Format_RGB32);
        frame.fill(qRgb(100, 100, 100));
        for (int i = 0; i < bright; ++i)
            frame.setPixel(i % 50, i / 50 * 7, qRgb(250, 250, 250));
        const VideoSubHash r = HashOf(hasher, BmpFrame(frame, 24), 0, true, false);
        EXPECT_EQ(r.Blank, bright == 80 ? 0 : 1) << bright;
        EXPECT_EQ(r.Hash, 0u);
        EXPECT_EQ(r.Quality, 0u);
    }
    const VideoSubHash r = HashOf(hasher, BmpFrame(Picture(120, 80, 5), 24), 0, true, true);
    EXPECT_EQ(r.Blank, 0);
    EXPECT_EQ(r.Quality, 1u);
}

// A flat frame of a colour above the border range is all content; its cells
// (whole pixels here) are equal, so no coefficient but the DC term stands out.
TEST(VideoHash, FlatGreyFrameHasNoBit)
{
    QImage grey(160, 160, QImage::Format_RGB32);
    grey.fill(qRgb(90, 90, 90));
    TVideoHash hasher;
    const VideoSubHash r = HashOf(hasher, BmpFrame(grey, 24), 0, true, true);
    EXPECT_EQ(r.Hash, 0u);
    EXPECT_EQ(r.Quality, 2u);
    EXPECT_EQ(r.Blank, 1);
}

// The cell sum of the documented geometry, by the area each sampled pixel
// shares with the cell, in double without the truncations.
double CellOracle(const QImage& frame, int i, int j, int sx, int sy)
{
    const int w = frame.width();
    const int h = frame.height();
    const float cw = float(w) * 0.0625f;
    const float ch = float(h) * 0.0625f;
    const double x0 = float(j) * cw;
    const double x1 = j == 15 ? float(w - 1) : float(j + 1) * cw - 1.0f;
    const double y0 = float(i) * ch;
    const double y1 = i == 15 ? float(h - 1) : float(i + 1) * ch - 1.0f;
    const auto cover = [](double p, double a0, double a1) {
        return std::max(0.0, std::min(p + 1.0, a1 + 1.0) - std::max(p, a0));
    };
    double sum = 0.0;
    for (int y = int(y0); y <= int(std::ceil(y1)); y += sy)
        for (int x = int(x0); x <= int(std::ceil(x1)); x += sx) {
            const QRgb p = frame.pixel(x, y);
            sum += (3.0 * qRed(p) + 6.0 * qGreen(p) + qBlue(p)) * cover(x, x0, x1) * cover(y, y0, y1);
        }
    return sum;
}

// Up to 959 columns every pixel is read, from 960 every second: columns
// alternate dark and bright, so a cell read at every second column differs
// from one read at every column by nearly half.
TEST(VideoHash, CellsReadEverySxColumn)
{
    TVideoHash hasher;
    for (const int width : {959, 960}) {
        SCOPED_TRACE(width);
        QImage frame(width, 100, QImage::Format_RGB32);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < width; ++x)
                frame.setPixel(x, y, x % 2 == 0 ? qRgb(40, 40, 40) : qRgb(200, 200, 200));
        HashOf(hasher, BmpFrame(frame, 24));
        const int sx = width / 480 > 0 ? width / 480 : 1;
        for (int i = 0; i < 16; i += 5)
            for (int j = 0; j < 16; ++j) {
                const double cell = hasher.engine->cells[i][j];
                // At most one truncation per weighted value and per row.
                EXPECT_NEAR(cell, CellOracle(frame, i, j, sx, 1), 3 * 8) << i << "," << j;
                EXPECT_GT(std::fabs(cell - CellOracle(frame, i, j, 3 - sx, 1)), 1000.0) << i << "," << j;
            }
    }
}

// 3840 x 2160: cells of 240 x 135 pixels, read on every 8th column and 4th
// row from each cell's first; the pixels read are dark, all others bright,
// so each cell holds exactly 30 x 34 dark values.
TEST(VideoHash, UltraHdReadsEveryEighthColumnAndFourthRow)
{
    QImage bright(3840, 2160, QImage::Format_RGB32);
    bright.fill(qRgb(200, 200, 200));
    QByteArray bmp = BmpFrame(bright, 24);
    const int stride = 3840 * 3;
    for (int y = 0; y < 2160; ++y) {
        if ((y % 135) % 4 != 0)
            continue;
        char* row = bmp.data() + 54 + std::size_t(2159 - y) * stride;
        for (int x = 0; x < 3840; ++x)
            if ((x % 240) % 8 == 0)
                std::memset(row + 3 * x, 10, 3);
    }
    TVideoHash hasher;
    const VideoSubHash r = HashOf(hasher, bmp);
    EXPECT_EQ(r.Quality, 2u); // a uniform grid of cells
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(hasher.engine->cells[i][j], 30 * 34 * 100) << i << "," << j;
}

// A square frame whose cells are whole pixels: hashing it with a rotation
// equals hashing the picture turned by Qt; other rotations turn nothing.
TEST(VideoHash, RotationsTurnTheGrid)
{
    const QImage picture = Picture(160, 160, 11);
    TVideoHash hasher;
    const std::uint32_t upright = HashOf(hasher, BmpFrame(picture, 24), 0).Hash;
    for (const int rotation : {90, 180, 270}) {
        const QImage turned = picture.transformed(QTransform().rotate(rotation));
        const VideoSubHash r = HashOf(hasher, BmpFrame(picture, 24), rotation);
        EXPECT_EQ(r.Hash, HashOf(hasher, BmpFrame(turned, 24), 0).Hash) << rotation;
        EXPECT_NE(r.Hash, upright) << rotation;
    }
    for (const int rotation : {-90, 45, 360, -180})
        EXPECT_EQ(HashOf(hasher, BmpFrame(picture, 24), rotation).Hash, upright) << rotation;
}

TEST(VideoHash, BarsDoNotChangeTheHash)
{
    TVideoHash hasher;
    const QImage wide = Picture(300, 170, 21);
    const QImage tall = Picture(130, 250, 22);
    const VideoSubHash plain = HashOf(hasher, BmpFrame(wide, 24));
    EXPECT_EQ(plain.Quality, 1u);
    EXPECT_EQ(HashOf(hasher, BmpFrame(BarredPicture(wide, 40, 0), 24)).Hash, plain.Hash);
    EXPECT_EQ(HashOf(hasher, BmpFrame(BarredPicture(wide, 13, 7), 24)).Hash, plain.Hash);
    EXPECT_EQ(HashOf(hasher, BmpFrame(BarredPicture(tall, 0, 60), 24)).Hash, HashOf(hasher, BmpFrame(tall, 24)).Hash);
}

// A grey picture at 8 bits and the same at 24 (R = G = B): the cells differ
// by the factor 10, the bits do not.
TEST(VideoHash, EightBitFrames)
{
    const QImage picture = Picture(160, 160, 31).convertToFormat(QImage::Format_Grayscale8);
    TVideoHash hasher;
    const VideoSubHash grey = HashOf(hasher, BmpFrame(picture, 8));
    const std::int32_t cell = hasher.engine->cells[3][4];
    const VideoSubHash colour = HashOf(hasher, BmpFrame(picture, 24));
    EXPECT_EQ(hasher.engine->cells[3][4], 10 * cell);
    EXPECT_EQ(grey.Quality, 1u);
    EXPECT_EQ(grey.Hash, colour.Hash);
}

// A content box of 12 x 12 pixels: cells of 0.75 pixel overlap through
// their weights, and every one of them has a sum.
TEST(VideoHash, ContentUnderSixteenPixelsStillHashes)
{
    const QImage frame = BarredPicture(Picture(12, 12, 41), 9, 9); // 30 x 30
    TVideoHash hasher;
    const VideoSubHash r = HashOf(hasher, BmpFrame(frame, 24));
    EXPECT_NE(r.Quality, 0u);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            EXPECT_GT(hasher.engine->cells[i][j], 0) << i << "," << j;
}

// A depth other than 8 or 24 bits, or a BMP whose rows do not fit the bytes
// handed over: quality 2 and nothing else, no byte past them read, and the
// frame bitmap lets go of the caller's memory.
TEST(VideoHash, RefusedFrames)
{
    const QImage picture = Picture(64, 48, 51);
    QByteArray cut = BmpFrame(picture, 24);
    const QByteArray bmp32 = BmpFrame(picture, 32);
    QByteArray sixteen = BmpFrame(picture, 24);
    PutLittleEndian16(sixteen, 28, 16);
    PutLittleEndian32(sixteen, 34, 64 * 2 * 48);
    const struct
    {
        const char* what;
        QByteArray bytes;
        std::size_t size;
    } cases[] = {
        {"32 bits", bmp32, std::size_t(bmp32.size())},
        {"16 bits", sixteen, std::size_t(sixteen.size())},
        {"rows cut", cut, std::size_t(cut.size() - 1)},
        {"header cut", cut, 40},
    };
    TVideoHash hasher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TGuardedCopy guarded(c.bytes.constData(), c.size);
        VideoSubHash r;
        hasher.HashFrame(guarded.Data, c.size, 0, r, true, true);
        EXPECT_EQ(r.Quality, 2u);
        EXPECT_EQ(r.Hash, 0u);
        EXPECT_EQ(r.Blank, -1);
        EXPECT_EQ(hasher.frame->scanBase, nullptr);
    }
    const QByteArray whole = BmpFrame(picture, 24);
    EXPECT_EQ(HashOf(hasher, whole).Quality, 1u);
    EXPECT_EQ(hasher.frame->scanBase, nullptr);
    EXPECT_EQ(hasher.bytesPerPixel, 3);
}

} // namespace
