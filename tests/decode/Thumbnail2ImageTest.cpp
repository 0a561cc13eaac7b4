// Thumbnails made by the program's own decoders: photos at their DCT scale
// and upright, pictures Qt reads, pictures only FFmpeg reads, the first
// video frame that is not blank, audio covers; and the desktop's cache
// filled with them: extracted once, found after, failure markers for what
// nothing decodes, and the owner's stop flag.

#include <atomic>

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/JpegSegments.h"
#include "common/TestUtil.h"
#include "common/TiffBuilder.h"
#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"

namespace {

using namespace testutil;

// Red at the top-left corner, the rest green.
QImage Cornered(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 200, 30));
    for (int y = 0; y < height / 4; ++y)
        for (int x = 0; x < width / 4; ++x)
            image.setPixel(x, y, qRgb(230, 20, 20));
    return image;
}

bool Reddish(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 100;
}

// A JPEG with an EXIF block whose orientation is the one given.
QByteArray OrientedJpeg(const QImage& image, int orientation)
{
    TTiffBuilder tiff;
    tiff.AddIfd();
    tiff.AddShorts(0, 274, {std::uint16_t(orientation)});
    tiff.Chain({0});
    QByteArray jpeg = EncodedImage(image, "JPEG");
    jpeg.insert(2, JpegExifApp1(tiff.Build()));
    return jpeg;
}

double MeanBrightness(const TBitmapEx& bitmap)
{
    const QImage image = bitmap.ToImage().convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.constScanLine(y)[x];
    return sum / double(image.width() * image.height());
}

class Thumbnail2ImageTest : public ::testing::Test
{
protected:
    QString Media(const QString& name, const QStringList& args)
    {
        const QString path = dir.filePath(name);
        const QString error = RunFfmpeg(QStringList(args) << path);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }
    QTemporaryDir dir;
    TThumbnail2Image pictures{nullptr, sDecoderSettings(), nullptr, nullptr};
};

TEST_F(Thumbnail2ImageTest, PhotosAtTheirScaleAndUpright)
{
    struct sCase
    {
        int orientation;
        QSize size;
        QPoint red; // a corner that must be red
    };
    // Orientation 6 is shown turned a quarter clockwise, 8 counter-clockwise.
    const sCase cases[] = {
        {1, {512, 384}, {2, 2}},
        {6, {384, 512}, {381, 2}},
        {8, {384, 512}, {2, 509}},
        {3, {512, 384}, {509, 381}},
    };
    for (const sCase& c : cases) {
        const QString path = WriteFile(dir, QStringLiteral("p%1.jpg").arg(c.orientation),
                                       OrientedJpeg(Cornered(2000, 1500), c.orientation));
        TBitmapEx picture;
        ASSERT_EQ(pictures.MakePicture(path, MediaKind::Image, 512, picture), 0) << c.orientation;
        EXPECT_EQ(QSize(picture.Width(), picture.Height()), c.size) << c.orientation;
        EXPECT_TRUE(Reddish(picture.ToImage().pixel(c.red))) << c.orientation;
    }
    // Small pictures are never enlarged; a PNG is read whole.
    const QString png = WriteFile(dir, QStringLiteral("small.png"), EncodedImage(Cornered(100, 60), "PNG"));
    TBitmapEx picture;
    ASSERT_EQ(pictures.MakePicture(png, MediaKind::Image, 512, picture), 0);
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(100, 60));
    // Nothing reads a text file.
    const QString text = WriteFile(dir, QStringLiteral("notes.jpg"), QByteArray(5000, 'x'));
    EXPECT_EQ(pictures.MakePicture(text, MediaKind::Image, 512, picture), 1);
    EXPECT_EQ(pictures.MakePicture(dir.filePath(QStringLiteral("gone.jpg")), MediaKind::Image, 512, picture), 1);
}

TEST_F(Thumbnail2ImageTest, VideoFramesPicturesOnlyFfmpegReadsAndCovers)
{
    ASSERT_TRUE(LoadSystemFfmpeg());
    // A second of black, then the test picture.
    const QString video = Media(QStringLiteral("late.mp4"),
                                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("color=black:s=320x240:r=25:d=1"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=s=320x240:r=25:d=1"), QStringLiteral("-filter_complex"),
                                 QStringLiteral("[0:v][1:v]concat=n=2:v=1"), QStringLiteral("-c:v"),
                                 QStringLiteral("mpeg4")});
    TBitmapEx picture;
    std::int32_t rotation = -1;
    ASSERT_EQ(pictures.FirstVideoFrame(video, 512, true, picture, rotation), 0);
    EXPECT_LT(MeanBrightness(picture), 5.0) << "the first frame is black";
    ASSERT_EQ(pictures.FirstVideoFrame(video, 200, false, picture, rotation), 0);
    EXPECT_GT(MeanBrightness(picture), 40.0) << "the first frame that is not blank";
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(200, 150));
    EXPECT_EQ(rotation, 0);

    // A stream turned a quarter clockwise is shown upright.
    const QString turned = dir.filePath(QStringLiteral("turned.mp4"));
    ASSERT_TRUE(MakeRotatedClip(turned).isEmpty());
    ASSERT_EQ(pictures.MakePicture(turned, MediaKind::Video, 512, picture), 0);
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(240, 320));

    // Only black: no picture.
    const QString black = Media(QStringLiteral("black.mkv"),
                                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("color=black:s=64x48:r=10:d=2"), QStringLiteral("-c:v"),
                                 QStringLiteral("mpeg4")});
    EXPECT_EQ(pictures.MakePicture(black, MediaKind::Video, 512, picture), 1);

    // WebP has no reader of Qt's here: FFmpeg reads it.
    const QString webp = Media(QStringLiteral("p.webp"), {QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                           QStringLiteral("-i"), QStringLiteral("testsrc=s=640x480"),
                                                           QStringLiteral("-frames:v"), QStringLiteral("1")});
    ASSERT_EQ(pictures.MakePicture(webp, MediaKind::Image, 256, picture), 0);
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(256, 192));

    // The cover of an MP3, through the tag readers of its card.
    const TFixedPerceivedTypes none;
    TIdCardsExt cards(sDarkExtLists(), none);
    TThumbnail2Image covers{nullptr, sDecoderSettings(), nullptr, &cards};
    const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(MakeTaggedMp3(mp3).isEmpty());
    const int covered = covers.MakePicture(mp3, MediaKind::Audio, 512, picture);
    const QString bare = Media(QStringLiteral("bare.mp3"), {QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                            QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                                                            QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    TBitmapEx none2;
    const int uncovered = covers.MakePicture(bare, MediaKind::Audio, 512, none2);
    EXPECT_EQ(covered, 0);
    EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(64, 64));
    EXPECT_EQ(uncovered, 1);
}

TEST_F(Thumbnail2ImageTest, TheDesktopsCacheIsFilledOnceAndMarksWhatNothingReads)
{
    const TDesktopThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    const QString photo = WriteFile(dir, QStringLiteral("photo.jpg"), EncodedImage(Cornered(1024, 768), "JPEG"));
    QImage image;
    sShellThumb first = pictures.ExtractFile(cache, photo, MediaKind::Image, 128, &image);
    EXPECT_EQ(first.Result, eShellThumb::Extracted);
    EXPECT_FALSE(first.LowQuality);
    EXPECT_EQ(image.size(), QSize(128, 96));
    EXPECT_EQ(cache.Lookup(photo, 128, nullptr), eDesktopThumb::Cached);
    EXPECT_EQ(pictures.ExtractFile(cache, photo, MediaKind::Image, 100, &image).Result, eShellThumb::Cached);

    // A larger size finds the smaller one only: extracted again, larger.
    const sShellThumb larger = pictures.ExtractFile(cache, photo, MediaKind::Image, 512, &image);
    EXPECT_EQ(larger.Result, eShellThumb::Extracted);
    EXPECT_TRUE(larger.LowQuality);
    EXPECT_EQ(image.size(), QSize(512, 384));

    const QString text = WriteFile(dir, QStringLiteral("notes.jpg"), QByteArray(100, 'x'));
    EXPECT_EQ(pictures.ExtractFile(cache, text, MediaKind::Image, 128, nullptr).Result, eShellThumb::Failed);
    EXPECT_EQ(cache.Lookup(text, 128, nullptr), eDesktopThumb::Failed);
    EXPECT_EQ(pictures.ExtractFile(cache, text, MediaKind::Image, 128, nullptr).Result, eShellThumb::Failed);

    EXPECT_EQ(pictures.ExtractFile(cache, dir.filePath(QStringLiteral("gone.jpg")), MediaKind::Image, 128, nullptr)
                  .Result,
              eShellThumb::NoFile);
    EXPECT_EQ(pictures.ExtractFile(cache, QString(), MediaKind::Image, 128, nullptr).Result, eShellThumb::Unnamed);

    // The owner asked to stop: nothing is decoded, nothing is marked.
    std::atomic<bool> stop{true};
    TThumbnail2Image stopped(&stop, sDecoderSettings(), nullptr, nullptr);
    const QString other = WriteFile(dir, QStringLiteral("other.jpg"), EncodedImage(Cornered(64, 64), "BMP"));
    EXPECT_EQ(stopped.ExtractFile(cache, other, MediaKind::Image, 128, nullptr).Result, eShellThumb::Cancelled);
    EXPECT_EQ(cache.Lookup(other, 128, nullptr), eDesktopThumb::NotFound);
}

} // namespace
