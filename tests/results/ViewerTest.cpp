// The viewer's pictures: each source over files made now (a cover in an
// MP3's tags, the desktop's thumbnail, a video's thumbnail frame, FFmpeg,
// Qt's readers with the EXIF orientation, a camera file's preview), every
// one drawn with its red half on top so that a row flip missing or doubled
// shows; the fit to the screen; the size bound and damaged files; the log
// entries; and the cache's bounds.

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <zlib.h>

#include "common/AudioTagBytes.h"
#include "common/Exiftool.h"
#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "common/TiffBuilder.h"
#include "decode/AVcodec.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/MediaItemServices.h"
#include "platform/DesktopThumbnails.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "results/ScanGridFixture.h"
#include "results/Viewer.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

using namespace testutil;

const QString kUnit = QStringLiteral("Viewer");
constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kGreen = qRgb(30, 200, 30);
constexpr QRgb kBlue = qRgb(30, 30, 220);

// Red over the top half, green and blue side by side below: upside down,
// green or blue is on top; mirrored, blue is at the left.
QImage Upright(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kRed);
    QPainter painter(&image);
    painter.fillRect(QRect(0, height / 2, width / 2, height - height / 2), QColor(kGreen));
    painter.fillRect(QRect(width / 2, height / 2, width - width / 2, height - height / 2), QColor(kBlue));
    return image;
}

// Upright's colours where ShowsUpright looks, over a picture with detail
// everywhere else, as a video's thumbnail frame needs (a plain picture is a
// blank frame).
QImage Detailed(int width, int height)
{
    QImage image = PlasmaImage(width, height, 5);
    QPainter painter(&image);
    const int side = std::min(width, height) / 6;
    const auto square = [&](int x, int y, QRgb colour) {
        painter.fillRect(QRect(x - side / 2, y - side / 2, side, side), QColor(colour));
    };
    square(width / 2, height / 4, kRed);
    square(width / 4, height * 3 / 4, kGreen);
    square(width * 3 / 4, height * 3 / 4, kBlue);
    return image;
}

bool Near(QRgb pixel, QRgb colour)
{
    return std::abs(qRed(pixel) - qRed(colour)) <= 40 && std::abs(qGreen(pixel) - qGreen(colour)) <= 40
           && std::abs(qBlue(pixel) - qBlue(colour)) <= 40;
}

// The PNG with the size of its header changed, its checksum made again.
QByteArray PngClaiming(QByteArray png, std::uint32_t width, std::uint32_t height)
{
    png.replace(16, 8, BigEndian32(width) + BigEndian32(height));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17);
    png.replace(29, 4, BigEndian32(std::uint32_t(crc)));
    return png;
}

// Whether the picture shows Upright's layout.
::testing::AssertionResult ShowsUpright(const TBitmapEx* picture)
{
    if (picture == nullptr)
        return ::testing::AssertionFailure() << "no picture";
    const QImage image = picture->ToImage();
    const int w = image.width();
    const int h = image.height();
    const QRgb top = image.pixel(w / 2, h / 4);
    const QRgb left = image.pixel(w / 4, h * 3 / 4);
    const QRgb right = image.pixel(w * 3 / 4, h * 3 / 4);
    if (Near(top, kRed) && Near(left, kGreen) && Near(right, kBlue))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "top " << top << " bottom left " << left << " bottom right "
                                         << right;
}

// A camera file (TIFF, as several RAW formats are) of a width x height main
// image whose JPEG preview is given, both of the camera's orientation; no
// make or model when make is null.
QByteArray CameraFile(const char* make, const char* model, const QImage& preview, std::uint32_t width,
                      std::uint32_t height, std::uint16_t orientation = 1)
{
    const QByteArray jpeg = EncodedImage(preview, "JPEG", 95);
    TTiffBuilder b;
    const int ifd0 = b.AddIfd();
    const int exif = b.AddIfd();
    const int ifd1 = b.AddIfd();
    if (make != nullptr) {
        b.AddAscii(ifd0, 271, make);
        b.AddAscii(ifd0, 272, model);
    }
    b.AddShorts(ifd0, 274, {orientation});
    b.AddPointer(ifd0, 0x8769, {exif});
    b.AddLongs(exif, 0xA002, {width});
    b.AddLongs(exif, 0xA003, {height});
    if (!preview.isNull()) {
        const int data = b.AddData(jpeg);
        b.AddShorts(ifd1, 259, {6});
        b.AddShorts(ifd1, 274, {orientation});
        b.AddDataOffset(ifd1, 513, kTiffLong, 1, data);
        b.AddLongs(ifd1, 514, {std::uint32_t(jpeg.size())});
        b.Chain({ifd0, ifd1});
    } else {
        b.Chain({ifd0});
    }
    return b.Build();
}

// Upright's picture as a 3:2 image inside a 16:9 preview between black
// bands; turned, the picture is portrait and stored as the camera turned
// it (orientation 6: a quarter turn clockwise shows it).
QImage BandedPreview(bool turned = false)
{
    QImage preview(640, 360, QImage::Format_RGB32);
    preview.fill(Qt::black);
    QPainter(&preview).drawImage(50, 0, turned ? Upright(360, 540).transformed(QTransform().rotate(-90)) : Upright(540, 360));
    return preview;
}

// An MP3 whose ID3v2.3 tag holds the cover (none when empty).
QByteArray Mp3(const QByteArray& cover)
{
    const QByteArray frames =
        cover.isEmpty() ? Id3Frame(3, "TIT2", Id3TextData(0, QStringLiteral("Song")))
                        : Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), cover));
    return Id3Tag(3, frames) + FakeAudio(4000);
}

// A bitmap that counts its destruction.
class TCountedBitmap : public TBitmapEx
{
public:
    TCountedBitmap(int width, int height, int* freed) : freed_(freed)
    {
        SetPixelFormat(pf24bit);
        SetSize(width, height);
    }
    ~TCountedBitmap() override { ++*freed_; }

private:
    int* freed_;
};

// The item operations of the search, counting the thumbnails written and
// the files the decoders open; the analysis path throws while asked to.
struct sCountingWriters
{
    static inline sThumbnailWriters real;
    static inline std::atomic<int> thumbnails{0};
    static inline std::atomic<int> opened{0};
    static inline std::atomic<bool> fail{false};
    static int MakeThumbnail(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t w,
                             std::int32_t h)
    {
        ++thumbnails;
        return real.MakeThumbnail(item, bitmap, rotation, w, h);
    }
    static QString AnalysisPath(TScanItem* item, const std::atomic<bool>* stop)
    {
        ++opened;
        if (fail)
            throw ExceptionEx(QStringLiteral("Test"), __LINE__, QStringLiteral("AnalysisPath"),
                              QStringLiteral("Copy to cache failed!"), eLogLevel::Error, QString(), -1);
        return real.AnalysisPath(item, stop);
    }
};

class ViewerTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        cards = std::make_unique<TIdCardsExt>(sDarkExtLists(), TFixedPerceivedTypes());
        savedCards = IdCardsExt;
        IdCardsExt = cards.get();
        saved = {std::int32_t(gSettings.CacheNumFilesMax), gSettings.CacheBytesMax, gSettings.Resize, gSettings.ET_Raw,
                 gSettings.ImageResolutionMax};
        savedDevices = gSettings.ETDMM.Get();
        // The program's defaults.
        gSettings.CacheNumFilesMax = 25;
        gSettings.CacheBytesMax = 50000000;
        gSettings.Resize = 1;
        gSettings.ET_Raw = 1;
        gSettings.ImageResolutionMax = 50000000;
        gSettings.ETDMM = QByteArrayLiteral("Panasonic:DMC-FX12|");
        cacheHome = std::make_unique<TScopedEnv>("XDG_CACHE_HOME", desktopCache.path().toUtf8());
    }
    void TearDown() override
    {
        cacheHome.reset();
        gSettings.CacheNumFilesMax = std::uint32_t(saved[0]);
        gSettings.CacheBytesMax = saved[1];
        gSettings.Resize = saved[2];
        gSettings.ET_Raw = saved[3];
        gSettings.ImageResolutionMax = saved[4];
        gSettings.ETDMM = savedDevices;
        IdCardsExt = savedCards;
        ScanGridFixture::TearDown();
    }
    // An item of the pool of its card's kind for the file at path.
    TScanItem* FileItem(const QString& path)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = path.mid(slash + 1);
        const ExtIdCard& card = cards->GetCard(name.mid(name.lastIndexOf(u'.')).toLower());
        const int kind = card.FT == MediaKind::Video ? 2 : card.FT == MediaKind::Audio ? 3 : 1;
        TScanItem* item = Item(kind, std::uint64_t(std::max<qint64>(QFileInfo(path).size(), 1)), false, name,
                               path.left(slash));
        item->SetCard(&card);
        return item;
    }
    TScanItem* FileItem(const QString& name, const QByteArray& bytes) { return FileItem(WriteFile(files, name, bytes)); }
    // The viewer on a screen of the test's size.
    std::unique_ptr<TfViewer> Viewer(int width = 400, int height = 300)
    {
        auto viewer = std::make_unique<TfViewer>();
        viewer->ScreenWidth = width;
        viewer->ScreenHeight = height;
        return viewer;
    }
    static void SeedDesktopThumbnail(const QString& file, const QImage& picture)
    {
        std::int64_t mtime = 0;
        ASSERT_TRUE(TDesktopThumbnailCache::FileMTime(file, mtime));
        ASSERT_EQ(TDesktopThumbnailCache().Store(file, mtime, picture, 512), 0);
    }
    static std::int64_t SumOfPixels(const TfViewer& viewer)
    {
        std::int64_t sum = 0;
        for (const auto& [item, picture] : viewer.Cache)
            sum += std::int64_t(picture->Width()) * picture->Height();
        return sum;
    }

    QTemporaryDir files;
    QTemporaryDir desktopCache;
    std::unique_ptr<TScopedEnv> cacheHome;
    std::unique_ptr<TIdCardsExt> cards;
    TIdCardsExt* savedCards = nullptr;
    std::vector<std::int32_t> saved;
    QByteArray savedDevices;
};

// --- Fitting ---------------------------------------------------------------------------

TEST(ViewerFitTest, ShrinksIntoTheScreenKeepingTheProportions)
{
    struct sCase
    {
        int width, height, screenWidth, screenHeight;
        QSize fitted;
    };
    const sCase cases[] = {
        {4000, 3000, 1920, 1080, {1440, 1080}},
        {4000, 1000, 1920, 1080, {1920, 480}}, // single precision: doubles give 479
        {4000, 2250, 1920, 1080, {1920, 1080}}, // doubles give 1919
        {3000, 4000, 1920, 1080, {810, 1080}},
        {1920, 1080, 1920, 1080, {1920, 1080}},
        {1920, 1081, 1920, 1080, {1918, 1080}},
        {100, 50, 1920, 1080, {100, 50}},
        {100000, 1, 1920, 1080, {1920, 1}}, // never a side of 0
        {4000, 3000, 0, 0, {4000, 3000}},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(FitToScreen(c.width, c.height, c.screenWidth, c.screenHeight), c.fitted)
            << c.width << "x" << c.height;
}

// --- Sources -----------------------------------------------------------------------------

TEST_F(ViewerTest, EachSourceShowsThePictureUpright)
{
    ASSERT_TRUE(LoadSystemFfmpeg());
    // Qt's readers with the orientation: 6 turns the picture, 2 (a mirror) is shown as stored.
    const QString turned = WriteFile(files, QStringLiteral("turned.jpg"),
                                     EncodedImage(Upright(400, 600).transformed(QTransform().rotate(-90)), "JPEG", 95));
    ASSERT_EQ(RunExiftool({QStringLiteral("-Orientation#=6")}, turned), QString());
    const QString mirrored = WriteFile(files, QStringLiteral("mirrored.jpg"), EncodedImage(Upright(300, 200), "JPEG", 95));
    ASSERT_EQ(RunExiftool({QStringLiteral("-Orientation#=2")}, mirrored), QString());
    // The desktop's thumbnail of an MP3 without cover.
    const QString bare = WriteFile(files, QStringLiteral("bare.mp3"), Mp3(QByteArray()));
    SeedDesktopThumbnail(bare, Upright(160, 120));
    // A video of the picture.
    const QString still = WriteFile(files, QStringLiteral("still.png"), EncodedImage(Detailed(320, 240), "PNG"));
    const QString video = files.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(RunFfmpeg({QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"), still,
                         QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("25"),
                         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video}),
              QString());

    struct sCase
    {
        const char* what;
        QString path;
        QSize shown;
    };
    const sCase cases[] = {
        {"W: a photo shrunk to the screen",
         WriteFile(files, QStringLiteral("photo.jpg"), EncodedImage(Upright(800, 600), "JPEG", 95)), {600, 450}},
        {"W: orientation 6, turned", turned, {400, 600}},
        {"W: orientation 2, as stored", mirrored, {300, 200}},
        {"W: a PNG", WriteFile(files, QStringLiteral("p.png"), EncodedImage(Upright(200, 100), "PNG")), {200, 100}},
        {"F: FFmpeg", WriteFile(files, QStringLiteral("p.ppm"), EncodedImage(Upright(200, 100), "PPM")), {200, 100}},
        {"A: the cover of the tags",
         WriteFile(files, QStringLiteral("song.mp3"), Mp3(EncodedImage(Upright(120, 90), "PNG"))), {120, 90}},
        {"A: the desktop's thumbnail", bare, {160, 120}},
        {"V: the thumbnail frame", video, {320, 240}},
        {"R: the 3:2 part of a 16:9 preview",
         WriteFile(files, QStringLiteral("shot.nef"), CameraFile("Cam", "X1", BandedPreview(), 3000, 2000)),
         {540, 360}},
        {"R: a preview turned by its orientation, cut across its stored rows",
         WriteFile(files, QStringLiteral("portrait.nef"), CameraFile("Cam", "X1", BandedPreview(true), 3000, 2000, 6)),
         {360, 540}},
        {"R: a preview within 0.01 of the sensor's proportions is whole",
         WriteFile(files, QStringLiteral("near.nef"), CameraFile("Cam", "X1", Upright(600, 400), 3000, 2010)),
         {600, 400}},
        {"R: without make and model, never a camera of the list",
         WriteFile(files, QStringLiteral("anon.nef"), CameraFile(nullptr, nullptr, BandedPreview(), 3000, 2000)),
         {540, 360}},
    };
    TLogCapture log;
    auto viewer = Viewer(600, 600);
    for (const sCase& c : cases) {
        TScanItem* item = FileItem(c.path);
        const TBitmapEx* picture = viewer->LoadImageW(item);
        ASSERT_NE(picture, nullptr) << c.what;
        EXPECT_EQ(QSize(picture->Width(), picture->Height()), c.shown) << c.what;
        EXPECT_TRUE(ShowsUpright(picture)) << c.what;
        ASSERT_EQ(viewer->Cache.count(item), 1u) << c.what;
        EXPECT_EQ(viewer->Cache[item].get(), picture) << c.what;
    }
    EXPECT_EQ(log.DescriptionsOf(kUnit), std::vector<QString>{});
}

TEST_F(ViewerTest, TheSettingsChooseTheSizeAndTheSource)
{
    const QString photo = WriteFile(files, QStringLiteral("photo.jpg"), EncodedImage(Upright(800, 600), "JPEG", 95));
    const QString turned = WriteFile(files, QStringLiteral("turned.jpg"),
                                     EncodedImage(Upright(400, 600).transformed(QTransform().rotate(-90)), "JPEG", 95));
    ASSERT_EQ(RunExiftool({QStringLiteral("-Orientation#=6")}, turned), QString());
    // A source that gives its picture whole is stretched after decoding.
    const QString cover = WriteFile(files, QStringLiteral("s.mp3"), Mp3(EncodedImage(Upright(800, 200), "PNG")));
    const QString listed =
        WriteFile(files, QStringLiteral("listed.rw2"), CameraFile("Panasonic", "DMC-FX12", BandedPreview(), 3000, 2000));
    SeedDesktopThumbnail(listed, Upright(160, 120));
    const QString camera =
        WriteFile(files, QStringLiteral("other.nef"), CameraFile("Cam", "X1", BandedPreview(), 3000, 2000));
    SeedDesktopThumbnail(camera, Upright(160, 120));
    struct sCase
    {
        const char* what;
        QString path;
        std::int32_t resize;
        std::int32_t raw;
        QSize shown;
    };
    const sCase cases[] = {
        {"Resize 0", photo, 0, 1, {800, 600}},
        {"Resize 1", photo, 1, 1, {400, 300}},
        // 600 x 400 as stored fits into 400 x 266, then turns: higher than the screen.
        {"fitted, then turned", turned, 1, 1, {266, 400}},
        {"a cover", cover, 1, 1, {400, 100}},
        {"a cover, Resize 0", cover, 0, 1, {800, 200}},
        {"a camera's preview", camera, 0, 1, {540, 360}},
        {"a camera of the list: the desktop's thumbnail", listed, 0, 1, {160, 120}},
        {"previews off: the desktop's thumbnail", camera, 0, 0, {160, 120}},
    };
    for (const sCase& c : cases) {
        gSettings.Resize = c.resize;
        gSettings.ET_Raw = c.raw;
        auto viewer = Viewer(400, 300);
        const TBitmapEx* picture = viewer->LoadImageW(FileItem(c.path));
        ASSERT_NE(picture, nullptr) << c.what;
        EXPECT_EQ(QSize(picture->Width(), picture->Height()), c.shown) << c.what;
        EXPECT_TRUE(ShowsUpright(picture)) << c.what;
        EXPECT_EQ(viewer->CachePixels, std::int64_t(c.shown.width()) * c.shown.height()) << c.what;
    }
}

TEST_F(ViewerTest, TheDesktopsThumbnailShowsWithoutItsTransparency)
{
    const QString song = WriteFile(files, QStringLiteral("bare.mp3"), Mp3(QByteArray()));
    QImage thumbnail(100, 50, QImage::Format_ARGB32);
    thumbnail.fill(qRgba(0, 0, 0, 0));
    QPainter(&thumbnail).fillRect(QRect(50, 0, 50, 50), QColor(kRed));
    SeedDesktopThumbnail(song, thumbnail);
    auto viewer = Viewer();
    const TBitmapEx* picture = viewer->LoadImageW(FileItem(song));
    ASSERT_NE(picture, nullptr);
    const QImage shown = picture->ToImage();
    EXPECT_EQ(shown.pixel(10, 25), qRgba(0, 0, 0, 255)) << "the transparent half is black";
    EXPECT_TRUE(Near(shown.pixel(90, 25), kRed));
    EXPECT_EQ(qAlpha(shown.pixel(90, 25)), 255);
}

TEST_F(ViewerTest, WhatGivesNoPictureIsNeitherShownNorCached)
{
    ASSERT_TRUE(LoadSystemFfmpeg());
    const QByteArray jpeg = EncodedImage(Upright(200, 100), "JPEG", 95);
    ExtIdCard noViewer = cards->GetCard(QStringLiteral(".jpg"));
    noViewer.CodecViewer = ccPngImage;
    struct sCase
    {
        const char* what;
        QString name;
        QByteArray bytes;
        QString logged; // empty: nothing
    };
    const sCase cases[] = {
        {"an MP3 without cover or desktop thumbnail", QStringLiteral("bare.mp3"), Mp3(QByteArray()), QString()},
        {"a camera file without preview or desktop thumbnail", QStringLiteral("bare.nef"),
         CameraFile("Cam", "X1", QImage(), 3000, 2000), QString()},
        {"a camera file of 1 x 65535", QStringLiteral("thin.nef"), CameraFile("Cam", "X1", BandedPreview(), 1, 65535),
         QString()},
        {"a text file", QStringLiteral("notes.txt"), QByteArrayLiteral("text"), QString()},
        {"a video that does not decode", QStringLiteral("junk.mp4"), PseudoRandomBytes(5000, 7), QString()},
        {"a cut JPEG", QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 2), QStringLiteral("The picture is cut.")},
        {"a cover that lies about its size", QStringLiteral("liar.mp3"),
         Mp3(PngClaiming(EncodedImage(Upright(64, 64), "PNG"), 40000, 40000)), QString()},
        {"FFmpeg gives no BMP", QStringLiteral("junk.ppm"), QByteArrayLiteral("P6\n9 9\n255\nxx"),
         QStringLiteral("LoadFromBmp failed!")},
    };
    auto viewer = Viewer();
    for (const sCase& c : cases) {
        TLogCapture log;
        TScanItem* item = FileItem(c.name, c.bytes);
        EXPECT_EQ(viewer->LoadImageW(item), nullptr) << c.what;
        const std::vector<QString> entries = log.DescriptionsOf(kUnit);
        EXPECT_EQ(entries, c.logged.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.logged}) << c.what;
    }
    TScanItem* item = FileItem(QStringLiteral("photo.jpg"), jpeg);
    item->SetCard(&noViewer);
    EXPECT_EQ(viewer->LoadImageW(item), nullptr) << "an image of another viewer decoder";
    EXPECT_TRUE(viewer->Cache.empty());
    EXPECT_EQ(viewer->CachePixels, 0);
}

TEST_F(ViewerTest, PicturesOverTheResolutionBoundAreNotDecoded)
{
    gSettings.ImageResolutionMax = 10000;
    struct sCase
    {
        const char* what;
        QString name;
        QByteArray bytes;
        QString logged;
    };
    const sCase cases[] = {
        {"W", QStringLiteral("big.jpg"), EncodedImage(Upright(200, 100), "JPEG"), QStringLiteral("Image too large! 200x100")},
        {"A", QStringLiteral("big.mp3"), Mp3(EncodedImage(Upright(120, 90), "PNG")), QStringLiteral("Cover too large! 120x90")},
        {"R", QStringLiteral("big.nef"), CameraFile("Cam", "X1", BandedPreview(), 3000, 2000),
         QStringLiteral("Preview too large!")},
    };
    auto viewer = Viewer();
    for (const sCase& c : cases) {
        TLogCapture log;
        EXPECT_EQ(viewer->LoadImageW(FileItem(c.name, c.bytes)), nullptr) << c.what;
        EXPECT_EQ(log.DescriptionsOf(kUnit), std::vector<QString>{c.logged}) << c.what;
    }
    gSettings.ImageResolutionMax = 20000;
    EXPECT_NE(viewer->LoadImageW(FileItem(cases[0].name, cases[0].bytes)), nullptr) << "at the bound";
}

TEST_F(ViewerTest, LogEntriesNameTheItemAndAreWrittenAtOnce)
{
    TLogCapture log;
    auto viewer = Viewer();
    viewer->Decoder.reset();
    TScanItem* item = FileItem(QStringLiteral("p.ppm"), EncodedImage(Upright(20, 10), "PPM"));
    EXPECT_EQ(viewer->LoadImageW(item), nullptr);
    const auto entries = log.EntriesOf(kUnit);
    ASSERT_EQ(entries.size(), 1u);
    const logread::sLogEntry& entry = entries[0].first;
    EXPECT_EQ(entry.description, QStringLiteral("Missing avCodec!"));
    EXPECT_EQ(entry.function, QStringLiteral("LoadImageW"));
    EXPECT_EQ(entry.level, QStringLiteral("Error"));
    EXPECT_EQ(DumpOf(entries[0].second), item->ToText(2));
}

// --- Videos ------------------------------------------------------------------------------

class ViewerVideoTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(LoadSystemFfmpeg());
        sCountingWriters::real = GetThumbnailWriters();
        sThumbnailWriters counting = sCountingWriters::real;
        counting.MakeThumbnail = &sCountingWriters::MakeThumbnail;
        counting.AnalysisPath = &sCountingWriters::AnalysisPath;
        SetThumbnailWriters(counting);
        sCountingWriters::thumbnails = 0;
        sCountingWriters::opened = 0;
        sCountingWriters::fail = false;
        const QString still = WriteFile(files, QStringLiteral("still.png"), EncodedImage(Detailed(320, 240), "PNG"));
        video = files.filePath(QStringLiteral("clip.mp4"));
        ASSERT_EQ(RunFfmpeg({QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"), still,
                             QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"),
                             QStringLiteral("mpeg4"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video}),
                  QString());
    }
    void TearDown() override
    {
        SetThumbnailWriters(sCountingWriters::real);
        ViewerTest::TearDown();
    }
    QString video;
};

TEST_F(ViewerVideoTest, TheThumbnailIsMadeOnceForEveryViewer)
{
    TScanItem* item = FileItem(video);
    ASSERT_FALSE(item->HasCachedThumbnail());
    auto viewer = Viewer();
    const TBitmapEx* first = viewer->LoadImageW(item);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sCountingWriters::thumbnails, 1);
    EXPECT_TRUE(item->HasCachedThumbnail());
    const int opened = sCountingWriters::opened;
    EXPECT_GE(opened, 1);

    auto second = Viewer();
    const TBitmapEx* again = second->LoadImageW(item);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(ShowsUpright(again));
    EXPECT_EQ(sCountingWriters::thumbnails, 1) << "the second viewer decodes nothing";
    EXPECT_EQ(sCountingWriters::opened, opened);
}

TEST_F(ViewerVideoTest, AnExceptionOfASourceIsLoggedWithItsMessage)
{
    TLogCapture log;
    sCountingWriters::fail = true;
    auto viewer = Viewer();
    EXPECT_EQ(viewer->LoadImageW(FileItem(video)), nullptr);
    EXPECT_EQ(log.DescriptionsOf(kUnit), std::vector<QString>{QStringLiteral("Copy to cache failed!")});
    EXPECT_TRUE(viewer->Cache.empty());
}

// --- The cache ---------------------------------------------------------------------------

class ViewerCacheTest : public ViewerTest
{
protected:
    // count items, by their addresses.
    std::vector<TScanItem*> Items(int count)
    {
        std::vector<TScanItem*> items;
        for (int i = 0; i < count; ++i)
            items.push_back(Item(1, 100));
        std::sort(items.begin(), items.end());
        return items;
    }
    static std::unique_ptr<TBitmapEx> Picture(int width, int height)
    {
        auto picture = std::make_unique<TBitmapEx>();
        picture->SetPixelFormat(pf24bit);
        picture->SetSize(width, height);
        return picture;
    }
};

TEST_F(ViewerCacheTest, TheEntryOfTheLowestAddressGoesFirst)
{
    const std::vector<TScanItem*> items = Items(26);
    auto viewer = Viewer();
    // The lowest address shown last of the 25, so neither the oldest nor the newest.
    for (int i = 1; i < 25; ++i)
        viewer->AddToCache(items[std::size_t(i)], Picture(4, 4));
    viewer->AddToCache(items[0], Picture(4, 4));
    ASSERT_EQ(viewer->Cache.size(), 25u);
    viewer->AddToCache(items[25], Picture(4, 4));
    EXPECT_EQ(viewer->Cache.size(), 25u);
    EXPECT_EQ(viewer->Cache.count(items[0]), 0u);
    EXPECT_EQ(viewer->Cache.count(items[1]), 1u);
    EXPECT_EQ(viewer->Cache.count(items[25]), 1u);
    EXPECT_EQ(viewer->CachePixels, 25 * 16);
}

TEST_F(ViewerCacheTest, TheBoundsOfTheSettings)
{
    struct sCase
    {
        const char* what;
        std::uint32_t files;
        std::int32_t bytes;
        std::vector<std::size_t> sizes; // the entries after each of five insertions of 10 x 10
    };
    const sCase cases[] = {
        {"no file kept", 0, 50000000, {1, 1, 1, 1, 1}},
        {"two files", 2, 50000000, {1, 2, 2, 2, 2}},
        {"a pixel limit of 0", 25, 2, {1, 1, 1, 1, 1}},
        {"a negative byte bound", 25, -9, {1, 1, 1, 1, 1}},
        // 250 pixels: trimmed once 300 are held, back to 200.
        {"a pixel limit of 250", 25, 750, {1, 2, 3, 3, 3}},
    };
    for (const sCase& c : cases) {
        gSettings.CacheNumFilesMax = c.files;
        gSettings.CacheBytesMax = c.bytes;
        const std::vector<TScanItem*> items = Items(5);
        auto viewer = Viewer();
        std::vector<std::size_t> sizes;
        for (TScanItem* item : items) {
            viewer->AddToCache(item, Picture(10, 10));
            sizes.push_back(viewer->Cache.size());
            EXPECT_EQ(viewer->CachePixels, SumOfPixels(*viewer)) << c.what;
            EXPECT_EQ(viewer->Cache.count(item), 1u) << c.what << ": the last is always kept";
        }
        EXPECT_EQ(sizes, c.sizes) << c.what;
    }
}

TEST_F(ViewerCacheTest, TheViewerFreesEveryPicture)
{
    int freed = 0;
    const std::vector<TScanItem*> items = Items(3);
    auto viewer = Viewer();
    for (TScanItem* item : items)
        viewer->AddToCache(item, std::make_unique<TCountedBitmap>(3, 3, &freed));
    gSettings.CacheNumFilesMax = 3;
    viewer->AddToCache(Items(1)[0], Picture(2, 2));
    EXPECT_EQ(freed, 1) << "the trimmed entry";
    viewer.reset();
    EXPECT_EQ(freed, 3);
}

TEST_F(ViewerCacheTest, ADecodedPictureIsCachedAndCountedOnce)
{
    const QString photo = WriteFile(files, QStringLiteral("photo.jpg"), EncodedImage(Upright(800, 600), "JPEG", 95));
    TScanItem* item = FileItem(photo);
    auto viewer = Viewer();
    const TBitmapEx* picture = viewer->LoadImageW(item);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(viewer->Cache.size(), 1u);
    EXPECT_EQ(viewer->CachePixels, 400 * 300);
}

} // namespace
} // namespace scantest
