// The desktop's thumbnails as the shell hands them: read from a temporary
// XDG_CACHE_HOME whose thumbnails Qt writes with the Thumb:: texts, never
// made. Which bucket is taken, what counts as the file's thumbnail, the
// property reading, the log entries, and damaged thumbnail files.

#include "decode/Thumbnail2Image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/AVTestLib.h"
#include "common/FakeVideoItem.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "media/MediaInfo.h"
#include "mediabase/BitmapEx.h"
#include "platform/DesktopThumbnails.h"

namespace {

const QString kUnit = QStringLiteral("Thumbnail2Image.cpp");

// A property item with a photo's facts.
class TPhotoProperties : public TPropertyItem
{
public:
    bool GetProperty(ePropertyKey key, sPropertyValue& value) override
    {
        switch (key) {
        case ePropertyKey::ImageHorizontalSize:
            value.Number = 640;
            return true;
        case ePropertyKey::ImageVerticalSize:
            value.Number = 480;
            return true;
        case ePropertyKey::ImageBitDepth:
            value.Number = 24;
            return true;
        case ePropertyKey::PhotoOrientation:
            value.Number = 6;
            return true;
        default:
            return false;
        }
    }
};

int gPropertyItems = 0;
std::unique_ptr<TPropertyItem> PhotoPropertiesMaker(const QString&, const TIdCardsExt*)
{
    ++gPropertyItems;
    return std::make_unique<TPhotoProperties>();
}

class ShellThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedMaker_ = SetPropertyItemMaker(&PhotoPropertiesMaker);
        gPropertyItems = 0;
        file_ = dir_.filePath(QStringLiteral("photo [1].jpg"));
        QFile file(file_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not looked at");
        file.close();
        ASSERT_TRUE(TDesktopThumbnailCache::FileMTime(file_, mtime_));
    }
    void TearDown() override { SetPropertyItemMaker(savedMaker_); }

    QString Root() const { return dir_.filePath(QStringLiteral("cache/thumbnails")); }

    // A thumbnail of the file in the bucket as the desktop writes it.
    QByteArray ThumbnailPng(const QImage& picture, const QByteArray& uri, std::int64_t mtime) const
    {
        QImage image = picture;
        image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    void Write(int bucket, const QByteArray& bytes) const
    {
        const TDesktopThumbnailCache cache(Root());
        const QString path = cache.ThumbnailPath(TDesktopThumbnailCache::FileUri(file_), bucket);
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void Store(int bucket, int width, int height, std::int64_t mtimeShift = 0, const QByteArray& uri = QByteArray())
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(qRgba(200, 40, 40, 255));
        Write(bucket, ThumbnailPng(image, uri.isEmpty() ? TDesktopThumbnailCache::FileUri(file_) : uri,
                                   mtime_ + mtimeShift));
    }

    QTemporaryDir dir_;
    const testutil::TScopedEnv cacheHome_{"XDG_CACHE_HOME", dir_.filePath(QStringLiteral("cache")).toUtf8()};
    QString file_;
    std::int64_t mtime_ = 0;
    TPropertyItemMaker savedMaker_ = nullptr;
};

TEST_F(ShellThumbnailTest, OutputsAskedAndTheLog)
{
    Store(2, 300, 200);
    struct sCase
    {
        const char* name;
        bool exists;
        bool bitmap;
        bool info;
        std::vector<const char*> levels; // of the unit's entries
        bool picture;                    // a bitmap out
        bool facts;                      // the properties read
    };
    const sCase cases[] = {
        {"missing file", false, true, true, {"Warning"}, false, false},
        {"missing file, nothing asked", false, false, false, {"Warning"}, false, false},
        {"properties only", true, false, true, {}, false, true},
        {"nothing asked", true, false, false, {}, false, false},
        {"both", true, true, true, {}, true, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        gPropertyItems = 0;
        testutil::TLogCapture log(3);
        const QString path = c.exists ? file_ : dir_.filePath(QStringLiteral("gone.jpg"));
        // A bitmap out that holds something: a failure leaves it as it was.
        auto bitmap = std::make_unique<TBitmapEx>();
        TBitmapEx* before = bitmap.get();
        TMediaInfo info;
        TThumbnail2Image::Extract(path, c.bitmap ? &bitmap : nullptr, c.info ? &info : nullptr, nullptr);
        const auto entries = log.EntriesOf(kUnit);
        ASSERT_EQ(entries.size(), c.levels.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].first.level, QString::fromLatin1(c.levels[i]));
            EXPECT_EQ(entries[i].first.description, QStringLiteral("TThumbnail2Image failed!"));
            EXPECT_TRUE(entries[i].second.contains(QStringLiteral("Filename=") + path));
        }
        if (c.picture) {
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->Width(), 300);
        } else {
            EXPECT_EQ(bitmap.get(), before);
        }
        EXPECT_EQ(gPropertyItems, c.facts ? 1 : 0);
        if (c.facts) {
            EXPECT_EQ(info.Width, 640u);
            EXPECT_EQ(info.Height, 480u);
            EXPECT_EQ(info.BitDepth, 24u);
            EXPECT_EQ(info.RotationAngle, 270);
            EXPECT_EQ(info.FoundMask, std::uint32_t(miImageSize | miBitDepth | miPhotoOrientation));
        } else {
            EXPECT_EQ(info.FoundMask, 0u);
        }
    }
}

TEST_F(ShellThumbnailTest, BucketsInTheirOrder)
{
    struct sStored
    {
        sStored(int b, int w, int h, std::int64_t shift = 0, const char* u = "")
            : bucket(b), width(w), height(h), mtimeShift(shift), uri(u)
        {
        }
        int bucket;
        int width, height;
        std::int64_t mtimeShift;
        QByteArray uri;
    };
    struct sCase
    {
        const char* name;
        std::vector<sStored> stored;
        int width, height; // 0: none
    };
    const std::vector<sCase> cases = {
        {"no thumbnails folder", {}, 0, 0},
        {"x-large before the others", {{0, 100, 80}, {1, 250, 200}, {3, 1000, 800}, {2, 500, 400}}, 500, 400},
        {"xx-large brought to 512", {{0, 100, 80}, {1, 250, 200}, {3, 1000, 800}}, 512, 409},
        {"xx-large, small already", {{3, 300, 200}}, 300, 200},
        {"large before normal", {{0, 100, 80}, {1, 250, 200}}, 250, 200},
        {"normal", {{0, 100, 80}}, 100, 80},
        {"stale x-large passed over", {{2, 500, 400, -1}, {0, 100, 80}}, 100, 80},
        {"stale everywhere", {{2, 500, 400, 3600}, {0, 100, 80, 1}}, 0, 0},
        {"another file's", {{2, 500, 400, 0, "file:///elsewhere.jpg"}}, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Root()).removeRecursively();
        for (const sStored& s : c.stored)
            Store(s.bucket, s.width, s.height, s.mtimeShift, s.uri);
        testutil::TLogCapture log(3);
        std::unique_ptr<TBitmapEx> bitmap;
        TThumbnail2Image::Extract(file_, &bitmap, nullptr, nullptr);
        const auto entries = log.EntriesOf(kUnit);
        if (c.width == 0) {
            EXPECT_EQ(bitmap, nullptr);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first.level, QStringLiteral("Verbose"));
            continue;
        }
        EXPECT_TRUE(entries.empty());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), c.width);
        EXPECT_EQ(bitmap->Height(), c.height);
        EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
        EXPECT_EQ(bitmap->AlphaFormat(), afDefined);
    }
    EXPECT_FALSE(QDir(Root()).exists(QStringLiteral("fail"))) << "the cache is only read";
}

TEST_F(ShellThumbnailTest, PixelsArePremultiplied)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    image.setPixel(0, 0, qRgba(255, 100, 0, 128));
    Write(2, ThumbnailPng(image, TDesktopThumbnailCache::FileUri(file_), mtime_));
    std::unique_ptr<TBitmapEx> bitmap;
    TThumbnail2Image::Extract(file_, &bitmap, nullptr, nullptr);
    ASSERT_NE(bitmap, nullptr);
    const std::uint8_t* top = bitmap->ScanLine(0);
    ASSERT_NE(top, nullptr);
    // B, G, R, A, each colour scaled by the alpha.
    EXPECT_EQ(top[3], 128);
    EXPECT_NEAR(top[2], 128, 1);
    EXPECT_NEAR(top[1], 50, 1);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(bitmap->ScanLine(1)[3], 0);
}

// Cut and scrambled thumbnails, and one larger than the cache allows: none
// is decoded, none crashes.
TEST_F(ShellThumbnailTest, DamagedThumbnailFiles)
{
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x * y) & 255));
    const QByteArray whole = ThumbnailPng(image, TDesktopThumbnailCache::FileUri(file_), mtime_);
    for (const auto& [kind, bytes] : testutil::DamagedMedia(whole)) {
        SCOPED_TRACE(kind.toStdString());
        Write(2, bytes);
        std::unique_ptr<TBitmapEx> bitmap;
        TThumbnail2Image::Extract(file_, &bitmap, nullptr, nullptr);
        EXPECT_EQ(bitmap, nullptr);
    }
    QImage huge(1100, 20, QImage::Format_RGB32);
    huge.fill(Qt::gray);
    Write(3, ThumbnailPng(huge, TDesktopThumbnailCache::FileUri(file_), mtime_));
    std::unique_ptr<TBitmapEx> bitmap;
    TThumbnail2Image::Extract(file_, &bitmap, nullptr, nullptr);
    EXPECT_EQ(bitmap, nullptr) << "a side over 1024 is refused before decoding";
}

TEST_F(ShellThumbnailTest, ExtractItemReadsTheItemsLocalPath)
{
    Store(1, 250, 200);
    SetThumbnailWriters(testutil::FakeVideoItemServices());
    testutil::sFakeVideoItem item;
    item.Path = file_;
    std::unique_ptr<TBitmapEx> bitmap;
    TThumbnail2Image::ExtractItem(item.Item(), &bitmap, nullptr, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 250);

    // No local path: the file cannot be named.
    testutil::TLogCapture log;
    item.Path.clear();
    TThumbnail2Image::ExtractItem(item.Item(), &bitmap, nullptr, nullptr);
    EXPECT_EQ(log.EntriesOf(kUnit).size(), 1u);
    SetThumbnailWriters(sThumbnailWriters());
}

} // namespace
