// The frame analyses: the content rectangle inside uniform borders and the
// share of the densest brightness band, on 8-bit, 24-bit and 32-bit pixels.

#include <cstdint>

#include <gtest/gtest.h>

#include <QImage>

#include "common/BmpFrames.h"
#include "mediabase/BitmapEx.h"

namespace {

using namespace testutil;

constexpr TRect kNone{-1, -1, -1, -1};
constexpr TRect kTooSmall{-2, -2, -2, -2};

// A bitmap of the picture at the depth asked: 8 bits take the green
// channel as the grey level, 24 and 32 bits the colours.
void Load(TBitmapEx& bitmap, const QImage& picture, int bits)
{
    if (bits == 8) {
        QByteArray levels;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                levels += static_cast<char>(qGreen(picture.pixel(x, y)));
        bitmap.LoadFromPixels(picture.width(), picture.height(), 8, levels.constData(),
                              std::uint64_t(levels.size()), false);
    } else {
        bitmap.Assign(picture.convertToFormat(bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    }
}

std::string Text(const TRect& r)
{
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
}

TEST(FindContentRect, BarsAndBlackFrames)
{
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage grey(100, 40, QImage::Format_RGB32);
    grey.fill(qRgb(90, 90, 90));
    const QImage barred = BarredPicture(grey, 30, 0); // 100 x 100, 30 rows of bars
    QImage pillars = BarredPicture(QImage(grey.copy(0, 0, 50, 40)), 0, 10);
    for (const int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        TBitmapEx bitmap;
        Load(bitmap, black, bits);
        EXPECT_EQ(bitmap.FindContentRect(0, 8, 2, false, 5, 40), kNone);
        Load(bitmap, barred, bits);
        EXPECT_EQ(Text(bitmap.FindContentRect(0, 8, 2, false, 5, 40)), Text({0, 30, 99, 69}));
        EXPECT_EQ(bitmap.FindContentRect(0, 8, 2, false, 5, 50), kTooSmall); // 40 rows < 50
        Load(bitmap, pillars, bits);
        EXPECT_EQ(Text(bitmap.FindContentRect(0, 8, 2, false, 5, 40)), Text({10, 0, 59, 39}));
        EXPECT_EQ(bitmap.FindContentRect(0, 8, 2, false, 5, 80), kTooSmall); // 50 of 70 columns
        // A flat frame of a colour outside [low, high] is all content.
        Load(bitmap, grey, bits);
        EXPECT_EQ(Text(bitmap.FindContentRect(0, 8, 2, false, 5, 40)), Text({0, 0, 99, 39}));
    }
    TBitmapEx sixteen;
    sixteen.SetPixelFormat(pf16bit);
    sixteen.SetSize(8, 8);
    EXPECT_EQ(sixteen.FindContentRect(0, 8, 2, false, 5, 40), kNone);
    TBitmapEx empty;
    EXPECT_EQ(empty.FindContentRect(0, 8, 2, false, 5, 40), kNone);
}

// 100 samples per column (500 rows, step 5); column 50 has 3 bright ones.
TEST(FindContentRect, ThePercentOutsideDecides)
{
    QImage frame(100, 500, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (const int y : {100, 250, 400})
        frame.setPixel(50, y, qRgb(200, 200, 200));
    for (const int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        TBitmapEx bitmap;
        Load(bitmap, frame, bits);
        // Three of 100 is content at 2 %; the rows that hold them (1 of 20
        // samples each) too.
        EXPECT_EQ(Text(bitmap.FindContentRect(0, 8, 2, false, 5, 0)), Text({50, 100, 50, 400}));
        EXPECT_EQ(bitmap.FindContentRect(0, 8, 3, false, 5, 0), kNone);
        // Every 7th row: no bright pixel is read (100, 250 and 400 are no multiples of 7).
        EXPECT_EQ(bitmap.FindContentRect(0, 8, 0, false, 7, 0), kNone);
    }
}

// Per channel, red 24 is outside [0, 8]; its brightness 24 / 3 = 8 is not.
TEST(FindContentRect, GreyTestsTheBrightness)
{
    QImage frame(20, 20, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            frame.setPixel(x, y, qRgb(24, 0, 0));
    TBitmapEx bitmap;
    Load(bitmap, frame, 24);
    EXPECT_EQ(Text(bitmap.FindContentRect(0, 8, 2, false, 1, 40)), Text({5, 5, 14, 14}));
    EXPECT_EQ(bitmap.FindContentRect(0, 8, 2, true, 1, 40), kNone);
    frame.setPixel(10, 10, qRgb(27, 0, 0)); // brightness 9
    Load(bitmap, frame, 24);
    EXPECT_EQ(Text(bitmap.FindContentRect(0, 8, 0, true, 1, 0)), Text({10, 10, 10, 10}));
    EXPECT_TRUE(bitmap.IsRegionUniform(0, 0, 19, 19, 0, 8, 2, 1, 1, true)); // 1 of 400
    // Clipped to x 8-12, y 0-19: 1 of 100 samples is 1 %.
    EXPECT_FALSE(bitmap.IsRegionUniform(8, -3, 12, 500, 0, 8, 0, 1, 1, true));
    EXPECT_TRUE(bitmap.IsRegionUniform(30, 30, 40, 40, 0, 8, 0, 1, 1, true));   // nothing inside
}

TEST(DominantBandShare, BandsAndShares)
{
    for (const int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        TBitmapEx bitmap;
        // A flat grey centre in a noisy frame: the central region is all one level.
        QImage frame(200, 100, QImage::Format_RGB32);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                frame.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 13 + y * 7) % 256, (x + y) % 256));
        for (int y = 20; y < 80; ++y)
            for (int x = 40; x < 160; ++x)
                frame.setPixel(x, y, qRgb(120, 120, 120));
        Load(bitmap, frame, bits);
        float share = -1.0f;
        const auto band = bitmap.GetDominantBandShare(20, 1000, -1, 0, 0, 0, &share);
        EXPECT_FLOAT_EQ(share, 100.0f);
        EXPECT_LE(band.first, 120);
        EXPECT_GE(band.second, 120);
        EXPECT_EQ(band.second - band.first, 20);

        // Half at level 10, half at 200: every band from 0 to 10 holds half;
        // the lowest wins. k = 255: one band, everything.
        QImage halves(40, 40, QImage::Format_RGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                halves.setPixel(x, y, x % 2 == 0 ? qRgb(10, 10, 10) : qRgb(200, 200, 200));
        Load(bitmap, halves, bits);
        // 40 x 40 at 1600 samples: step 1; 8 bits leave out the last column and
        // row: 20 of 39 columns at level 10.
        const auto low = bitmap.GetDominantBandShare(20, 1600, 0, 0, 39, 39, &share);
        EXPECT_EQ(low, std::make_pair(0, 20));
        EXPECT_FLOAT_EQ(share, bits == 8 ? 100.0f * 780 / 1521 : 50.0f);
        EXPECT_EQ(bitmap.GetDominantBandShare(255, 1600, 0, 0, 39, 39, &share), std::make_pair(0, 255));
        EXPECT_FLOAT_EQ(share, 100.0f);
        // Clipped to the bitmap: the same as the whole of it.
        EXPECT_EQ(bitmap.GetDominantBandShare(20, 1600, -7, -7, 900, 900, &share), std::make_pair(0, 20));
        // Nothing sampled: share 0.
        EXPECT_EQ(bitmap.GetDominantBandShare(20, 1000, 50, 50, 60, 60, &share), std::make_pair(0, 20));
        EXPECT_EQ(share, 0.0f);
    }
}

// The last column and row of the region: 8-bit sampling leaves them out.
TEST(DominantBandShare, EightBitsLeaveOutTheLastColumnAndRow)
{
    QImage frame(10, 10, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (int i = 0; i < 10; ++i) {
        frame.setPixel(9, i, qRgb(255, 255, 255));
        frame.setPixel(i, 9, qRgb(255, 255, 255));
    }
    float share = 0.0f;
    TBitmapEx bitmap;
    Load(bitmap, frame, 8);
    bitmap.GetDominantBandShare(20, 100, 0, 0, 9, 9, &share); // step 10 / sqrt(100) = 1
    EXPECT_FLOAT_EQ(share, 100.0f);
    Load(bitmap, frame, 24);
    bitmap.GetDominantBandShare(20, 100, 0, 0, 9, 9, &share);
    EXPECT_FLOAT_EQ(share, 81.0f);
    TBitmapEx sixteen;
    sixteen.SetPixelFormat(pf16bit);
    sixteen.SetSize(8, 8);
    EXPECT_EQ(sixteen.GetDominantBandShare(20, 100, -1, 0, 0, 0, &share), std::make_pair(0, 20));
    EXPECT_EQ(share, 0.0f);
}

} // namespace
