// What an item keeps in the program's cache folders: the layout of its
// thumbnail, whether its thumbnail goes there, the writing of
// "Thumbnail.jpg" (sizes, turns, the checkerboard of transparent formats),
// the path its content is analysed at, and the decoders' writer.

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "common/BmpFrames.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"
#include "mediabase/BitmapEx.h"

namespace scantest {
namespace {

class ScanItemCacheTest : public ScanItemTest
{
protected:
    // A search whose thumbnails go below the test's folder, with the
    // thumbnail settings given (photo, video, audio).
    void MakeThumbScan(std::int32_t photo, std::int32_t video, std::int32_t audio, bool removable)
    {
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.cacheFolder = root.filePath(QStringLiteral("Cache"));
        services.thumbnailFolder = root.filePath(QStringLiteral("THUMB"));
        services.settings.ThumbCachePhoto = photo;
        services.settings.ThumbCacheVideo = video;
        services.settings.ThumbCacheAudio = audio;
        scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 0);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        device->removableOrRemote = removable;
    }
    void SetUp() override
    {
        ScanItemTest::SetUp();
        MakeThumbScan(2, 2, 2, false);
    }
    static void Fill(TBitmapEx& bitmap, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(40, 90, 200));
        bitmap.Assign(image);
    }
    static QSize WrittenSize(TScanItem& item)
    {
        return QImage(item.GetThumbnailPath(), "JPEG").size();
    }
};

TEST_F(ScanItemCacheTest, ThumbnailFoldersByMediaKindAndKey)
{
    const auto photo = Item(QStringLiteral("/p"), QStringLiteral("a.jpg"), 10);
    const QString key = photo->GetKeyHex();
    ASSERT_EQ(key.size(), 32);
    // The two folder levels share the key's second digit.
    EXPECT_EQ(photo->GetThumbnailPath(), root.filePath(QStringLiteral("THUMB/Image/")) + key.left(2) + u'/'
                                             + key.mid(1, 16) + QStringLiteral("/Thumbnail.jpg"));
    EXPECT_TRUE(Item(QStringLiteral("/p"), QStringLiteral("a.mp4"), 10)->GetThumbnailPath().contains(
        QStringLiteral("/THUMB/Video/")));
    EXPECT_TRUE(Item(QStringLiteral("/p"), QStringLiteral("a.mp3"), 10)->GetThumbnailPath().contains(
        QStringLiteral("/THUMB/Audio/")));
    EXPECT_EQ(photo->GetThumbnailFolder(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")),
              root.filePath(QStringLiteral("THUMB/Image/01/123456789ABCDEF0")));
}

TEST_F(ScanItemCacheTest, WhichThumbnailsGoIntoTheCache)
{
    struct sCase
    {
        std::int32_t setting;
        bool removable;
        bool uses;
    };
    const sCase cases[] = {{3, false, true}, {3, true, true},   {2, true, true},
                           {2, false, false}, {1, true, false}, {0, true, false}};
    for (const sCase& c : cases) {
        MakeThumbScan(c.setting, c.setting, c.setting, c.removable);
        for (const char* name : {"a.jpg", "a.mp4", "a.mp3"}) {
            const auto item = Item(QStringLiteral("/p"), QString::fromLatin1(name), 10);
            EXPECT_EQ(item->UsesThumbnailCache(), c.uses) << name << " setting " << c.setting << " " << c.removable;
            EXPECT_EQ(item->ThumbnailInBackground(), c.uses);
        }
        // Files of no media kind never do.
        EXPECT_FALSE(Item(QStringLiteral("/p"), QStringLiteral("a.txt"), 10)->UsesThumbnailCache());
    }
    // Each kind its own setting.
    MakeThumbScan(3, 0, 0, false);
    EXPECT_TRUE(Item(QStringLiteral("/p"), QStringLiteral("a.png"), 10)->UsesThumbnailCache());
    EXPECT_FALSE(Item(QStringLiteral("/p"), QStringLiteral("a.mp4"), 10)->UsesThumbnailCache());
}

TEST_F(ScanItemCacheTest, MakeVrxCacheThumbnailShrinksTurnsAndWrites)
{
    const auto item = Item(QStringLiteral("/p"), QStringLiteral("a.jpg"), 10);
    EXPECT_FALSE(item->HasCachedThumbnail());
    EXPECT_EQ(MakeVrxCacheThumbnail(item.get(), nullptr, 0, 200, 200), 1);
    EXPECT_FALSE(item->HasCachedThumbnail());
    struct sCase
    {
        QSize size;
        std::int32_t rotation;
        std::int32_t maxWidth;
        std::int32_t maxHeight;
        QSize written;
    };
    const sCase cases[] = {
        {{1000, 500}, 0, 200, 200, {200, 100}},
        {{500, 1000}, 0, 200, 200, {100, 200}},
        {{100, 50}, 0, 200, 200, {100, 50}},
        {{1000, 500}, 0, 0, 0, {1000, 500}}, // no maximum: as it is
        {{1000, 500}, 90, 200, 200, {100, 200}},
        {{1000, 500}, -90, 200, 200, {100, 200}},
        {{1000, 500}, 180, 200, 200, {200, 100}},
        {{1000, 999}, 0, 512, 512, {512, 511}},
    };
    for (const sCase& c : cases) {
        TBitmapEx bitmap;
        Fill(bitmap, c.size.width(), c.size.height());
        ASSERT_EQ(MakeVrxCacheThumbnail(item.get(), &bitmap, c.rotation, c.maxWidth, c.maxHeight), 0);
        EXPECT_TRUE(item->HasCachedThumbnail());
        EXPECT_EQ(WrittenSize(*item), c.written) << c.size.width() << "x" << c.size.height() << " " << c.rotation;
        // The caller's bitmap stays as it was.
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.size);
    }
}

TEST_F(ScanItemCacheTest, TransparentFormatsShowTheCheckerboard)
{
    const auto item = Item(QStringLiteral("/p"), QStringLiteral("clear.png"), 10);
    ASSERT_NE(item->Card(), nullptr);
    ASSERT_NE(item->Card()->Transparent, 0);
    QImage clear(100, 100, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    TBitmapEx bitmap;
    bitmap.Assign(clear);
    ASSERT_EQ(MakeVrxCacheThumbnail(item.get(), &bitmap, 0, 512, 512), 0);
    const QImage written(item->GetThumbnailPath(), "JPEG");
    // Cells of 20 pixels: (221, 221, 221) first, then (245, 246, 200).
    const QRgb dark = written.pixel(5, 5);
    const QRgb light = written.pixel(25, 5);
    EXPECT_NEAR(qRed(dark), 221, 8);
    EXPECT_NEAR(qBlue(dark), 221, 8);
    EXPECT_NEAR(qRed(light), 245, 8);
    EXPECT_NEAR(qBlue(light), 200, 8);
}

TEST_F(ScanItemCacheTest, AnalysisPathsAndTheDecodersWriter)
{
    auto plain = Item(QStringLiteral("/p"), QStringLiteral("a.mp4"), 10);
    EXPECT_EQ(CacheFile4Analysis(plain.get(), true, nullptr), QStringLiteral("/p/a.mp4"));
    EXPECT_EQ(plain->GetAnalysisPath(), QStringLiteral("/p/a.mp4"));
    plain->SetLinkTarget(QStringLiteral("/q/target.mp4"));
    EXPECT_EQ(plain->GetAnalysisPath(), QStringLiteral("/q/target.mp4"));
    // Archive members and portable-device files are read from their copies
    // in the cache folder.
    auto member = Item(QStringLiteral("/p/x.zip"), QStringLiteral("in.mp4"), 10);
    member->SetArchive(std::make_unique<sArchiveRef>());
    EXPECT_TRUE(CacheFile4Analysis(member.get(), false, nullptr).startsWith(root.filePath(QStringLiteral("Cache/ZIP/"))));
    auto device = Item(QStringLiteral("/p"), QStringLiteral("d.mp4"), 10);
    device->SetWpdSource(std::make_unique<WpdObjectRef>());
    EXPECT_TRUE(device->GetAnalysisPath().startsWith(root.filePath(QStringLiteral("Cache/WPD/"))));

    // The video decoder writes an item's thumbnail through the writer.
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    InstallThumbnailWriters();
    auto video = Item(QStringLiteral("/p"), QStringLiteral("v.mp4"), 10);
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(qRgb(200, 10, 10));
    const QByteArray bmp = testutil::BmpFrame(frame, 24);
    TAVcodec decoder(true, nullptr, nullptr);
    decoder.Item = video.get();
    EXPECT_FALSE(decoder.CreateVideoThumbnail(reinterpret_cast<const std::uint8_t*>(bmp.constData()),
                                              std::int32_t(bmp.size())));
    EXPECT_TRUE(video->HasCachedThumbnail());
    EXPECT_EQ(WrittenSize(*video), QSize(64, 48));
}

} // namespace
} // namespace scantest
