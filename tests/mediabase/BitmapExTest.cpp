// The bitmap: its scanline cache and pixel layout, and images loaded from
// memory (JPEG, PNG, BMP, GIF made at test time).

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "common/AudioTagBytes.h"
#include "mediabase/BitmapEx.h"

namespace {

using namespace testutil;

TEST(BitmapEx, ScanlineCache)
{
    TBitmapEx bitmap;
    EXPECT_EQ(bitmap.scanBase, nullptr);
    EXPECT_EQ(bitmap.stride, 0);

    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(3, 2);
    EXPECT_EQ(bitmap.width, 3);
    EXPECT_EQ(bitmap.height, 2);
    EXPECT_EQ(bitmap.bytesPerPixel, 3);
    EXPECT_EQ(bitmap.stride, 12);
    EXPECT_EQ(bitmap.widthM1, 2);
    EXPECT_EQ(bitmap.heightM1, 1);
    EXPECT_EQ(bitmap.halfWidth, 1);
    EXPECT_EQ(bitmap.halfHeight, 1);
    // Rows bottom-up: row y from the top at scanBase + (height - 1 - y) x stride.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(bitmap.ScanLine(y), bitmap.scanBase + (bitmap.height - 1 - y) * bitmap.stride);

    const struct
    {
        TPixelFormat format;
        int bytesPerPixel;
        int stride; // of 3 pixels
    } formats[] = {{pf8bit, 1, 4}, {pf16bit, 2, 8}, {pf32bit, 4, 12}, {pf15bit, 0, 0}, {pf1bit, 0, 0}};
    for (const auto& f : formats) {
        bitmap.SetPixelFormat(f.format);
        EXPECT_EQ(bitmap.bytesPerPixel, f.bytesPerPixel) << f.format;
        EXPECT_EQ(bitmap.stride, f.stride) << f.format;
    }

    // Emptied: nothing cached points at pixels that are gone.
    bitmap.SetSize(0, 0);
    EXPECT_EQ(bitmap.scanBase, nullptr);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.ScanLine(0), nullptr);
}

TEST(BitmapEx, AssignKeepsTheProgramsPixelLayout)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));   // top left
    image.setPixel(1, 0, qRgb(40, 50, 60));
    image.setPixel(0, 1, qRgb(70, 80, 90));   // bottom left
    image.setPixel(1, 1, qRgb(100, 110, 120));
    TBitmapEx bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    // The first bytes of the pixel memory are the bottom row, blue first.
    const std::uint8_t bottom[] = {90, 80, 70, 120, 110, 100};
    EXPECT_EQ(std::memcmp(bitmap.scanBase, bottom, 6), 0);
    const std::uint8_t top[] = {30, 20, 10, 60, 50, 40};
    EXPECT_EQ(std::memcmp(bitmap.ScanLine(0), top, 6), 0);
    EXPECT_EQ(bitmap.ToImage().convertToFormat(QImage::Format_RGB32), image);

    QImage alpha(1, 1, QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(1, 2, 3, 4));
    bitmap.Assign(alpha);
    ASSERT_EQ(bitmap.PixelFormat(), pf32bit);
    const std::uint8_t bgra[] = {3, 2, 1, 4};
    EXPECT_EQ(std::memcmp(bitmap.scanBase, bgra, 4), 0);
}

TEST(BitmapEx, LoadImageFromMemory)
{
    const QRgb colour = qRgb(200, 30, 60);
    QImage transparent(3, 1, QImage::Format_ARGB32);
    transparent.fill(qRgba(200, 30, 60, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    transparent.save(&buffer, "PNG");
    struct sCase
    {
        const char* what;
        QByteArray bytes;
        std::uint16_t code;
        QRgb colour;
        int width;
    };
    const sCase cases[] = {
        {"JPEG", TinyPicture("JPEG", colour, 4, 3), 0x1001, colour, 4},
        {"PNG", TinyPicture("PNG", colour, 5, 2), 0x1002, colour, 5},
        {"PNG loses its transparency, not its colour", png, 0x1002, colour, 3},
        {"BMP", TinyPicture("BMP", colour, 2, 2), 0x1003, colour, 2},
        {"GIF", TinyGif(), 0x1005, qRgb(255, 0, 0), 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmapEx bitmap;
        EXPECT_EQ(LoadImageFromMemory(bitmap, c.bytes.constData(), std::uint64_t(c.bytes.size()), true), c.code);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
        const QRgb got = bitmap.ToImage().pixel(0, 0);
        EXPECT_NEAR(qRed(got), qRed(c.colour), 8);
        EXPECT_NEAR(qGreen(got), qGreen(c.colour), 8);
        EXPECT_NEAR(qBlue(got), qBlue(c.colour), 8);
    }
}

TEST(BitmapEx, DataThatDoesNotLoadLeavesTheBitmap)
{
    const QByteArray jpeg = TinyPicture("JPEG", qRgb(1, 2, 3));
    QByteArray brokenPng = TinyPicture("PNG", qRgb(1, 2, 3));
    for (qsizetype i = 16; i < brokenPng.size() - 16; ++i)
        brokenPng[i] = 'z';
    const QByteArray tiff("II\x2A\x00\x08\x00\x00\x00", 8);
    const QByteArray cases[] = {
        jpeg.left(jpeg.size() - 2), // cut: no end marker
        brokenPng,
        tiff,
        QByteArray("BMxx", 4),
        QByteArray(),
    };
    for (const QByteArray& bytes : cases) {
        TBitmapEx bitmap;
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetSize(7, 5);
        EXPECT_EQ(LoadImageFromMemory(bitmap, bytes.constData(), std::uint64_t(bytes.size()), false), 0);
        EXPECT_EQ(bitmap.width, 7);
        EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    }
}

// Raw rows, top row first, each size / height bytes apart; a longer row is
// cut to the bitmap's, and an unknown depth never allocates the size asked.
TEST(BitmapEx, LoadFromPixels)
{
    QByteArray rows;
    for (int i = 0; i < 2 * 7; ++i)
        rows += static_cast<char>(i + 1);
    TBitmapEx bitmap;
    bitmap.LoadFromPixels(2, 2, 24, rows.constData(), static_cast<std::uint64_t>(rows.size()), false);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    ASSERT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.stride, 8);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bitmap.ScanLine(0)), 8), QByteArray("\1\2\3\4\5\6\0\0", 8));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bitmap.ScanLine(1)), 8),
              QByteArray("\x08\x09\x0A\x0B\x0C\x0D\0\0", 8));

    bitmap.LoadFromPixels(3, 2, 8, rows.constData(), 6, true);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bitmap.ScanLine(1)), 3), QByteArray("\4\5\6", 3));

    bitmap.LoadFromPixels(1 << 30, 1 << 30, 16, rows.constData(), 1, true);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.scanBase, nullptr);
}

} // namespace
