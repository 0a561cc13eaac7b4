// JPEG decoded at the DCT scale near the size asked: the smallest eighth
// whose larger side still reaches it, colour and grey, and what the scaled
// path leaves to Qt's reader.

#include <gtest/gtest.h>

#include <QImage>

#include "common/ImageFixtures.h"
#include "mediabase/BitmapEx.h"

namespace {

QByteArray Jpeg(const QImage& image)
{
    return testutil::EncodedImage(image, "JPEG", 90);
}

// Left half red, right half blue.
QImage Halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(220, 20, 20));
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, qRgb(20, 20, 220));
    return image;
}

TEST(BitmapExJpegScaleTest, TheSmallestEighthThatStillReachesTheSize)
{
    const QByteArray jpeg = Jpeg(Halves(1600, 1200));
    struct sCase
    {
        int wanted;
        QSize size;
    };
    const sCase cases[] = {
        {0, {1600, 1200}},    {1, {200, 150}},       {128, {200, 150}},     {200, {200, 150}},
        {201, {400, 300}},    {512, {600, 450}},     {1599, {1600, 1200}},  {1600, {1600, 1200}},
        {5000, {1600, 1200}},
    };
    for (const sCase& c : cases) {
        TBitmapEx bitmap;
        ASSERT_EQ(LoadImageFromMemory(bitmap, jpeg.constData(), std::uint64_t(jpeg.size()), false, c.wanted), 0x1001)
            << c.wanted;
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.size) << c.wanted;
        // The colours stay where they were, in the program's B, G, R order.
        const QImage image = bitmap.ToImage();
        EXPECT_GT(qRed(image.pixel(2, 2)), 180) << c.wanted;
        EXPECT_GT(qBlue(image.pixel(image.width() - 3, image.height() - 3)), 180) << c.wanted;
    }
}

TEST(BitmapExJpegScaleTest, GreyPicturesComeOutInColourBytesAndOtherFormatsIgnoreTheSize)
{
    QImage grey(800, 400, QImage::Format_Grayscale8);
    grey.fill(100);
    const QByteArray jpeg = Jpeg(grey);
    TBitmapEx bitmap;
    ASSERT_EQ(LoadImageFromMemory(bitmap, jpeg.constData(), std::uint64_t(jpeg.size()), false, 100), 0x1001);
    EXPECT_EQ(bitmap.Width(), 100);
    EXPECT_EQ(bitmap.bytesPerPixel, 3);
    EXPECT_NEAR(bitmap.ScanLine(10)[0], 100, 3);

    const QByteArray png = testutil::EncodedImage(Halves(300, 200), "PNG");
    TBitmapEx other;
    ASSERT_EQ(LoadImageFromMemory(other, png.constData(), std::uint64_t(png.size()), false, 50), 0x1002);
    EXPECT_EQ(other.Width(), 300);

    // A stream cut short is refused before any decoding.
    const QByteArray cut = Jpeg(Halves(64, 64)).left(300);
    TBitmapEx refused;
    EXPECT_EQ(LoadImageFromMemory(refused, cut.constData(), std::uint64_t(cut.size()), false, 16), 0);
    EXPECT_EQ(refused.Width(), 0);
}

} // namespace
