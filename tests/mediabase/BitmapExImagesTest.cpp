// The bitmap towards pictures of other layouts: saving as JPEG, stretching
// and alpha blending.

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "mediabase/BitmapEx.h"
#include "platform/ExceptionEx.h"

namespace {

using namespace testutil;

QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

// Whether a JPEG stream has a baseline frame header (SOF0) and no
// progressive one (SOF2), reading the marker segments before the scan.
bool IsBaseline(const QByteArray& jpeg)
{
    bool baseline = false;
    int i = 2;
    while (i + 4 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
        const std::uint8_t marker = std::uint8_t(jpeg[i + 1]);
        if (marker == 0xC2)
            return false;
        if (marker == 0xC0)
            baseline = true;
        if (marker == 0xDA)
            break;
        i += 2 + ((std::uint8_t(jpeg[i + 2]) << 8) | std::uint8_t(jpeg[i + 3]));
    }
    return baseline;
}

TEST(BitmapExJpeg, WritesABaselineJpegAtTheQualityGiven)
{
    QTemporaryDir dir;
    const QImage picture = Gradient(33, 17);
    TBitmapEx rgb;
    rgb.Assign(picture);
    TBitmapEx rgba;
    rgba.Assign(picture.convertToFormat(QImage::Format_ARGB32));
    TBitmapEx grey;
    QByteArray levels;
    for (int i = 0; i < 33 * 17; ++i)
        levels += static_cast<char>(i % 200);
    grey.LoadFromPixels(33, 17, 8, levels.constData(), std::uint64_t(levels.size()), false);
    TBitmapEx indexed;
    indexed.LoadFromPixels(33, 17, 8, levels.constData(), std::uint64_t(levels.size()), false);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(255 - i, 0, i));
    indexed.SetPalette(palette);

    const struct
    {
        const char* what;
        const TBitmapEx* bitmap;
        QImage expected;
    } cases[] = {
        {"24 bits", &rgb, picture},
        {"32 bits", &rgba, picture},
        {"grey levels", &grey, grey.ToImage().convertToFormat(QImage::Format_RGB32)},
        {"palette", &indexed, indexed.ToImage().convertToFormat(QImage::Format_RGB32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("out.jpg"));
        SaveBitmapAsJpeg(*c.bitmap, path, 95);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        EXPECT_TRUE(IsBaseline(jpeg));
        TBitmapEx back;
        ASSERT_EQ(LoadImageFromMemory(back, jpeg.constData(), std::uint64_t(jpeg.size()), false), 0x1001);
        ASSERT_EQ(back.width, 33);
        ASSERT_EQ(back.height, 17);
        const QImage loaded = back.ToImage().convertToFormat(QImage::Format_RGB32);
        for (const QPoint p : {QPoint(0, 0), QPoint(16, 8), QPoint(32, 16)}) {
            const QRgb got = loaded.pixel(p);
            const QRgb want = c.expected.pixel(p);
            EXPECT_NEAR(qRed(got), qRed(want), 24) << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(got), qGreen(want), 24) << p.x() << "," << p.y();
            EXPECT_NEAR(qBlue(got), qBlue(want), 24) << p.x() << "," << p.y();
        }
    }

    // The quality is the one given: lower quality, fewer bytes.
    const QString low = dir.filePath(QStringLiteral("low.jpg"));
    const QString high = dir.filePath(QStringLiteral("high.jpg"));
    SaveBitmapAsJpeg(rgb, low, 10);
    SaveBitmapAsJpeg(rgb, high, 100);
    EXPECT_LT(QFile(low).size(), QFile(high).size());
}

TEST(BitmapExJpeg, FailuresThrowAndLeaveNoFile)
{
    QTemporaryDir dir;
    TBitmapEx bitmap;
    bitmap.Assign(Gradient(8, 8));

    // The target is a folder: the JPEG is written, the rename fails, and the
    // temporary goes.
    const QString folder = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    try {
        SaveBitmapAsJpeg(bitmap, folder, 80);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Details, folder);
        EXPECT_GT(e.Code, 0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("taken")});

    // A missing folder.
    const QString missing = dir.filePath(QStringLiteral("no/such.jpg"));
    EXPECT_THROW(SaveBitmapAsJpeg(bitmap, missing, 80), ExceptionEx);
    EXPECT_FALSE(QFile::exists(missing));

    // Nothing to save.
    TBitmapEx empty;
    EXPECT_THROW(SaveBitmapAsJpeg(empty, dir.filePath(QStringLiteral("e.jpg")), 80), ExceptionEx);
    TBitmapEx sixteen;
    sixteen.SetPixelFormat(pf16bit);
    sixteen.SetSize(4, 4);
    EXPECT_THROW(SaveBitmapAsJpeg(sixteen, dir.filePath(QStringLiteral("s.jpg")), 80), ExceptionEx);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("taken")});
}

TEST(BitmapExStretch, NearestNeighbourInTheSourceFormat)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(10, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 20, 0));
    picture.setPixel(0, 1, qRgb(0, 0, 30));
    picture.setPixel(1, 1, qRgb(40, 40, 40));
    TBitmapEx source;
    source.Assign(picture);
    TBitmapEx stretched;
    StretchBitmap(stretched, source, 4, 6, true);
    ASSERT_EQ(stretched.PixelFormat(), pf24bit);
    ASSERT_EQ(stretched.width, 4);
    ASSERT_EQ(stretched.height, 6);
    const QImage got = stretched.ToImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(got.pixel(x, y), picture.pixel(x / 2, y / 3)) << x << "," << y;

    // Indices stay indices, with their palette; a bitmap stretches itself.
    const QByteArray indices("\x01\x02", 2);
    TBitmapEx indexed;
    indexed.LoadFromPixels(1, 2, 8, indices.constData(), 2, false);
    indexed.SetPalette({qRgb(0, 0, 0), qRgb(1, 1, 1), qRgb(2, 2, 2)});
    StretchBitmap(indexed, indexed, 1, 4, false);
    ASSERT_EQ(indexed.PixelFormat(), pf8bit);
    ASSERT_EQ(indexed.height, 4);
    EXPECT_EQ(indexed.Palette().size(), 3);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(indexed.ScanLine(y)[0], y < 2 ? 1 : 2) << y;
}

TEST(BitmapExBlend, PremultipliedSourceOver)
{
    const QRgb background = qRgb(100, 150, 200);
    QImage back(4, 3, QImage::Format_RGB32);
    back.fill(background);
    // Half-transparent red, premultiplied: (128, 0, 0) at alpha 128.
    TBitmapEx source;
    source.SetPixelFormat(pf32bit);
    source.SetSize(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const std::uint8_t bgra[4] = {0, 0, 128, 128};
            std::memcpy(source.ScanLine(y) + 4 * x, bgra, 4);
        }
    const auto blended = [](int src, int dst) { return src + dst * (255 - 128) / 255; };

    for (const TPixelFormat format : {pf24bit, pf32bit}) {
        SCOPED_TRACE(format);
        TBitmapEx destination;
        destination.Assign(format == pf32bit ? back.convertToFormat(QImage::Format_ARGB32) : back);
        ASSERT_EQ(destination.PixelFormat(), format);
        // Onto the square (1, 1) - (2, 2); the rest stays.
        ASSERT_TRUE(AlphaBlendBitmap(destination, source, 1, 1, 2, 2, -1, 0, 0, 0));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const std::uint8_t* p = destination.ScanLine(y) + x * destination.bytesPerPixel;
                const bool inside = x >= 1 && x <= 2 && y >= 1;
                EXPECT_NEAR(p[2], inside ? blended(128, 100) : 100, 1) << x << "," << y;
                EXPECT_NEAR(p[1], inside ? blended(0, 150) : 150, 1) << x << "," << y;
                EXPECT_NEAR(p[0], inside ? blended(0, 200) : 200, 1) << x << "," << y;
                if (format == pf32bit) {
                    EXPECT_NEAR(p[3], inside ? blended(128, 255) : 255, 1) << x << "," << y;
                }
            }
    }

    // The whole destination (-1), the source stretched over it.
    TBitmapEx destination;
    destination.Assign(back);
    ASSERT_TRUE(AlphaBlendBitmap(destination, source, -1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_NEAR(destination.ScanLine(2)[3 * 3 + 2], blended(128, 100), 1);

    // Refusals draw nothing.
    const QImage before = destination.ToImage();
    EXPECT_FALSE(AlphaBlendBitmap(destination, source, 0, 0, 1, 1, 0, 0, 2, 1)); // outside the source
    EXPECT_FALSE(AlphaBlendBitmap(destination, source, 0, 0, 1, 1, -2, 0, 1, 1));
    EXPECT_FALSE(AlphaBlendBitmap(destination, source, 2, 0, 1, 1, -1, 0, 0, 0)); // empty destination rectangle
    TBitmapEx empty;
    EXPECT_FALSE(AlphaBlendBitmap(destination, empty, -1, 0, 0, 0, -1, 0, 0, 0));
    EXPECT_EQ(destination.ToImage(), before);
}

} // namespace
