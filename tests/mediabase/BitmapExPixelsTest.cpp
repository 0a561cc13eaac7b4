// Pixel operations of the bitmap: turning, copying a rectangle, flipping,
// checkerboards, the fitted rectangle, raw pixel rows, and wrapping a BMP
// held in memory. Turned, copied and flipped pictures are checked against
// Qt's own transformations of the same picture.

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include "common/BmpFrames.h"
#include "common/GuardedBytes.h"
#include "mediabase/BitmapEx.h"

namespace {

using namespace testutil;

// A picture whose every pixel differs from every other.
QImage Distinct(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(10 + x, 100 + y, 7 * x + 3 * y, alpha ? 50 + x + 10 * y : 255));
    return image;
}

// A pf8bit bitmap: index x + width * y, and a palette of 256 colours.
void LoadIndexed(TBitmapEx& bitmap, int width, int height)
{
    QByteArray rows;
    for (int i = 0; i < width * height; ++i)
        rows += static_cast<char>(i);
    bitmap.LoadFromPixels(width, height, 8, rows.constData(), std::uint64_t(rows.size()), false);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(i, 255 - i, i / 2));
    bitmap.SetPalette(palette);
}

TEST(BitmapExTurn, TurnsAsQtDoes)
{
    const struct
    {
        int angle;
        int qtAngle; // 0: unchanged
    } cases[] = {{90, 90}, {-270, 90}, {180, 180}, {-180, 180}, {270, 270}, {-90, 270}, {0, 0}, {45, 0}, {360, 0}};
    for (const bool alpha : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "angle " << c.angle << " alpha " << alpha);
            const QImage picture = Distinct(3, 2, alpha);
            TBitmapEx source;
            source.Assign(picture);
            TBitmapEx turned;
            const QImage before = Distinct(5, 4, false);
            turned.Assign(before);
            turned.RotateFrom(source, c.angle);
            if (c.qtAngle == 0) {
                EXPECT_EQ(turned.ToImage().convertToFormat(QImage::Format_RGB32), before);
                continue;
            }
            const QImage expected = picture.transformed(QTransform().rotate(c.qtAngle));
            EXPECT_EQ(turned.PixelFormat(), alpha ? pf32bit : pf24bit);
            EXPECT_EQ(turned.width, expected.width());
            EXPECT_EQ(turned.height, expected.height());
            EXPECT_EQ(turned.ToImage(), expected.convertToFormat(turned.ToImage().format()));
        }
}

TEST(BitmapExTurn, IndexedPicturesKeepTheirPalette)
{
    TBitmapEx source;
    LoadIndexed(source, 3, 2);
    for (const int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        TBitmapEx turned;
        turned.RotateFrom(source, angle);
        ASSERT_EQ(turned.PixelFormat(), pf8bit);
        EXPECT_EQ(turned.Palette(), source.Palette());
        EXPECT_EQ(turned.ToImage(), source.ToImage().transformed(QTransform().rotate(angle)));
    }
}

TEST(BitmapExTurn, SixteenBitsSizedButNotFilledOtherFormatsRefused)
{
    TBitmapEx source;
    source.SetPixelFormat(pf16bit);
    source.SetSize(3, 2);
    std::memset(source.scanBase, 0xAB, std::size_t(source.stride) * 2);
    TBitmapEx turned;
    turned.Rotate90From(source);
    EXPECT_EQ(turned.PixelFormat(), pf16bit);
    EXPECT_EQ(turned.width, 2);
    EXPECT_EQ(turned.height, 3);
    EXPECT_EQ(turned.ScanLine(0)[0], 0); // not filled

    TBitmapEx refused;
    refused.Assign(Distinct(4, 4, false));
    TBitmapEx oneBit;
    oneBit.SetPixelFormat(pf1bit);
    oneBit.SetSize(8, 8);
    refused.Rotate180From(oneBit);
    EXPECT_EQ(refused.bytesPerPixel, 0);
    EXPECT_EQ(refused.width, 4);
    EXPECT_EQ(refused.PixelFormat(), pf24bit);
}

TEST(BitmapExTurn, ABitmapTurnsItself)
{
    const QImage picture = Distinct(4, 3, false);
    TBitmapEx bitmap;
    bitmap.Assign(picture);
    bitmap.Rotate90From(bitmap);
    EXPECT_EQ(bitmap.ToImage().convertToFormat(QImage::Format_RGB32), picture.transformed(QTransform().rotate(90)));
}

TEST(BitmapExCopyRect, CopiesTheInclusiveRectangleOrNothing)
{
    const QImage picture = Distinct(5, 4, false);
    const struct
    {
        int left, top, right, bottom;
        bool copies;
    } cases[] = {
        {0, 0, 4, 3, true},   // the whole bitmap
        {1, 2, 3, 2, true},   // one row
        {4, 0, 4, 3, true},   // the last column
        {0, 0, 5, 3, false},  // right = width
        {0, 0, 4, 4, false},  // bottom = height
        {-1, 0, 2, 2, false}, // left < 0
        {0, -1, 2, 2, false},
        {3, 0, 2, 2, false},  // left > right
        {0, 3, 2, 2, false},  // top > bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        TBitmapEx source;
        source.Assign(picture);
        TBitmapEx copy;
        copy.Assign(Distinct(2, 2, true));
        const QImage before = copy.ToImage();
        copy.CopyRectFrom(source, c.left, c.top, c.right, c.bottom);
        if (c.copies) {
            EXPECT_EQ(copy.PixelFormat(), pf24bit);
            EXPECT_EQ(copy.ToImage().convertToFormat(QImage::Format_RGB32),
                      picture.copy(c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1));
        } else {
            EXPECT_EQ(copy.ToImage(), before);
        }
    }

    TBitmapEx indexed;
    LoadIndexed(indexed, 4, 4);
    TBitmapEx part;
    part.CopyRectFrom(indexed, 1, 1, 2, 3);
    EXPECT_EQ(part.Palette(), indexed.Palette());
    EXPECT_EQ(part.ToImage(), indexed.ToImage().copy(1, 1, 2, 3));

    TBitmapEx sixteen;
    sixteen.SetPixelFormat(pf16bit);
    sixteen.SetSize(4, 4);
    part.CopyRectFrom(sixteen, 0, 0, 1, 1);
    EXPECT_EQ(part.PixelFormat(), pf8bit);

    part.CopyRectFrom(part, 1, 1, 1, 2); // from itself
    EXPECT_EQ(part.ToImage(), indexed.ToImage().copy(2, 2, 1, 2));
}

TEST(BitmapExFlip, ReversesTheRows)
{
    for (const int height : {1, 4, 5}) {
        const QImage picture = Distinct(3, height, false);
        TBitmapEx bitmap;
        bitmap.Assign(picture);
        bitmap.FlipVertical();
        EXPECT_EQ(bitmap.ToImage().convertToFormat(QImage::Format_RGB32), picture.mirrored(false, true)) << height;
    }
}

TEST(BitmapExCheckerboard, FillsOnlyDefinedAlpha)
{
    TBitmapEx bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(5, 5);
    bitmap.FillCheckerboard(0x102030, 0xA0B0C0, 2);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 0) << "afIgnored: nothing";

    bitmap.SetAlphaFormat(afDefined);
    bitmap.FillCheckerboard(0x102030, 0xA0B0C0, 2);
    const char* pattern[5] = {"22112", "22112", "11221", "11221", "22112"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = bitmap.ScanLine(y) + 4 * x;
            const bool second = pattern[y][x] == '2';
            // Blue in the lowest byte, opaque.
            const std::uint8_t expected[4] = {std::uint8_t(second ? 0xC0 : 0x30), std::uint8_t(second ? 0xB0 : 0x20),
                                              std::uint8_t(second ? 0xA0 : 0x10), 0xFF};
            EXPECT_EQ(std::memcmp(p, expected, 4), 0) << x << "," << y;
        }

    TBitmapEx rgb;
    rgb.SetPixelFormat(pf24bit);
    rgb.SetSize(4, 4);
    rgb.SetAlphaFormat(afDefined);
    rgb.FillCheckerboard(0xFFFFFF, 0xFFFFFF, 2);
    EXPECT_EQ(rgb.ScanLine(0)[0], 0);
}

TEST(BitmapExCheckerboard, DrawsWithTheProgramsColours)
{
    QImage canvas(7, 5, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // TColor: red in the low byte.
        DrawCheckerboard(painter, 6, 4, 0x0000FF, 0x00FF00, 2);
    }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            QRgb expected = qRgb(255, 255, 255); // outside (6, 4)
            if (x < 6 && y < 4)
                expected = ((x / 2) + (y / 2)) % 2 == 0 ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
            EXPECT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
        }
}

TEST(BitmapExAspect, FitsTheSourceAspect)
{
    const struct
    {
        int sw, sh, dw, dh;
        TRect expected;
    } cases[] = {
        {1920, 1080, 400, 300, {0, 37, 399, 261}}, // letterbox
        {1000, 1000, 1001, 1000, {0, 0, 1000, 999}}, // aspects within 0.01
        {1080, 1920, 400, 300, {(400 - 169) / 2, 0, (400 - 169) / 2 + 168, 299}}, // pillarbox: 300 x 0.5625 = 168.75
        {100, 100, 300, 100, {100, 0, 199, 99}},
        {0, 1080, 400, 300, {}},
        {1920, 0, 400, 300, {}},
        {1920, 1080, 0, 300, {}},
        {1920, 1080, 400, 0, {}},
    };
    for (const auto& c : cases) {
        const TRect r = GetAspectFitRect(c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(r, c.expected) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh << ": " << r.Left << ","
                                 << r.Top << "," << r.Right << "," << r.Bottom;
    }
}

TEST(BitmapExPixels, EveryDepthWithAndWithoutTheSwap)
{
    // Two rows of two pixels, with 2 bytes of padding per row.
    const struct
    {
        int bits;
        bool swap;
        TPixelFormat format;
        const char* first; // the first pixel as stored
    } cases[] = {
        {32, false, pf32bit, "\x01\x02\x03\x04"}, {32, true, pf32bit, "\x03\x02\x01\x04"},
        {24, false, pf24bit, "\x01\x02\x03"},     {24, true, pf24bit, "\x03\x02\x01"},
        {8, false, pf8bit, "\x01"},               {8, true, pf8bit, "\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, swap " << c.swap);
        const int pixel = c.bits / 8;
        QByteArray rows;
        for (int i = 0; i < 2 * (2 * pixel + 2); ++i)
            rows += static_cast<char>(i + 1);
        const TGuardedCopy guarded(rows.constData(), std::size_t(rows.size()));
        TBitmapEx bitmap;
        bitmap.SetPalette({qRgb(1, 2, 3)});
        bitmap.LoadFromPixels(2, 2, c.bits, guarded.Data, std::uint64_t(rows.size()), c.swap);
        ASSERT_EQ(bitmap.PixelFormat(), c.format);
        EXPECT_TRUE(bitmap.Palette().isEmpty());
        EXPECT_EQ(std::memcmp(bitmap.ScanLine(0), c.first, std::size_t(pixel)), 0);
        // The second row starts size / height bytes in.
        EXPECT_EQ(bitmap.ScanLine(1)[c.swap && pixel > 1 ? 2 : 0], std::uint8_t(2 * pixel + 3));
    }

    TBitmapEx bitmap;
    const char data[16] = {};
    for (const int bits : {1, 4, 15, 16, 0, 48}) {
        bitmap.LoadFromPixels(2, 2, bits, data, sizeof data, false);
        EXPECT_EQ(bitmap.Width(), 0) << bits;
        EXPECT_EQ(bitmap.Height(), 0) << bits;
    }
    bitmap.LoadFromPixels(2, 0, 24, data, sizeof data, false);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.scanBase, nullptr);
}

// Fewer bytes than the rows need: each row gets size / height of them, and
// nothing past size is read (the copy ends at an unreadable page).
TEST(BitmapExPixels, NeverReadsPastTheSize)
{
    const QByteArray rows(10, '\x55');
    const TGuardedCopy guarded(rows.constData(), std::size_t(rows.size()));
    TBitmapEx bitmap;
    bitmap.LoadFromPixels(4, 2, 24, guarded.Data, std::uint64_t(rows.size()), true);
    ASSERT_EQ(bitmap.width, 4);
    EXPECT_EQ(bitmap.ScanLine(1)[2], 0x55);
    EXPECT_EQ(bitmap.ScanLine(1)[3], 0x00); // the 6th byte of a row is not there: 5 per row, whole pixels only
}

QByteArray SmallBmp()
{
    // 3 x 2 at 24 bits: stride 12, image size 24.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    return BmpFrame(image, 24);
}

TEST(BitmapExAttach, HeaderAndSizeChecks)
{
    struct sCase
    {
        const char* what;
        int offset;      // a field to change, or -1
        int bytes;       // 2 or 4
        std::uint32_t value;
        bool atLeast;
        std::int64_t size; // bytes handed over; -1 all
        bool accepted;
    };
    const sCase cases[] = {
        {"as written", -1, 0, 0, false, -1, true},
        {"image size 30 without the flag", 34, 4, 30, false, -1, false},
        {"image size 30 with the flag", 34, 4, 30, true, -1, true},
        {"image size 20 with the flag", 34, 4, 20, true, -1, false},
        {"bit count 2", 28, 2, 2, false, -1, false},
        {"compression 14", 30, 4, 14, false, -1, false},
        {"compression 13", 30, 4, 13, false, -1, true},
        {"two planes", 26, 2, 2, false, -1, false},
        {"file size under the image size", 2, 4, 23, false, -1, false},
        {"MB, not BM", 0, 2, 0x424D, false, -1, false},
        {"width 0", 18, 4, 0, false, -1, false},
        {"negative width", 18, 4, 0xFFFFFFFD, false, -1, false},
        {"height 0", 22, 4, 0, false, -1, false},
        {"top-down (negative height)", 22, 4, 0xFFFFFFFE, false, -1, false},
        {"rows beyond the bytes", -1, 0, 0, false, 54 + 23, false},
        {"headers cut", -1, 0, 0, false, 53, false},
        {"offset beyond the bytes", 10, 4, 0xFFFFFFF0, false, -1, false},
        {"offset that leaves too few rows", 10, 4, 60, false, -1, false},
        {"huge width whose rows would wrap", 18, 4, 0x7FFFFFFF, true, -1, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bmp = SmallBmp();
        if (c.offset >= 0) {
            if (c.bytes == 2)
                PutLittleEndian16(bmp, c.offset, std::uint16_t(c.value));
            else
                PutLittleEndian32(bmp, c.offset, c.value);
        }
        const std::size_t size = c.size < 0 ? std::size_t(bmp.size()) : std::size_t(c.size);
        const TGuardedCopy guarded(bmp.constData(), size);

        // The bitmap's own pixels are never touched.
        TBitmapEx bitmap;
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetSize(2, 2);
        bitmap.ScanLine(0)[0] = 0x77;
        // A previous attachment, so a refusal shows that it is let go.
        const QByteArray previous = SmallBmp();
        ASSERT_EQ(bitmap.AttachBmp(previous.constData(), std::uint64_t(previous.size()), false), 0x1003);

        const std::uint16_t code = bitmap.AttachBmp(guarded.Data, size, c.atLeast);
        EXPECT_EQ(code, c.accepted ? 0x1003 : 0);
        if (c.accepted) {
            EXPECT_EQ(bitmap.scanBase, guarded.Data + 54);
            EXPECT_EQ(bitmap.width, 3);
            EXPECT_EQ(bitmap.height, 2);
            EXPECT_EQ(bitmap.bytesPerPixel, 3);
            EXPECT_EQ(bitmap.stride, 12);
            EXPECT_EQ(bitmap.widthM1, 2);
            EXPECT_EQ(bitmap.halfHeight, 1);
        } else {
            EXPECT_EQ(bitmap.scanBase, nullptr);
            EXPECT_EQ(bitmap.width, 0);
            EXPECT_EQ(bitmap.stride, 0);
        }
        EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(bitmap.ScanLine(0)[0], 0x77);
        // Letting go: the cache describes the own pixels again.
        bitmap.UpdateScanlineCache();
        EXPECT_EQ(bitmap.scanBase, bitmap.ScanLine(1));
    }
}

} // namespace
