// The desktop's thumbnail cache: the names of its files, what a lookup finds
// (the bucket of the size or a larger one, a smaller one, a failure marker,
// nothing, a missing file), what it writes, and the PNGs of other programs
// that it must not trust: cut short, broken chunks, too large, texts that do
// not match.

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/ImageFixtures.h"
#include "common/TestUtil.h"
#include "platform/DesktopThumbnails.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemPath.h"

namespace {

using testutil::WriteFile;

QImage Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray Png(const QImage& image)
{
    return testutil::EncodedImage(image, "PNG");
}

QByteArray BigEndian(std::uint32_t value)
{
    QByteArray out;
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    return out;
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return BigEndian(std::uint32_t(data.size())) + body + BigEndian(std::uint32_t(crc));
}

// A PNG of the image with the chunks inserted right after its header.
QByteArray WithChunks(const QImage& image, const QByteArray& chunks)
{
    QByteArray png = Png(image);
    png.insert(33, chunks);
    return png;
}

QByteArray ThumbTexts(const QByteArray& uri, std::int64_t mtime)
{
    return Chunk("tEXt", "Thumb::URI" + QByteArray(1, '\0') + uri)
           + Chunk("tEXt", "Thumb::MTime" + QByteArray(1, '\0') + QByteArray::number(qlonglong(mtime)));
}

std::int64_t MTimeOf(const QString& path)
{
    std::int64_t mtime = 0;
    EXPECT_TRUE(TDesktopThumbnailCache::FileMTime(path, mtime));
    return mtime;
}

void SetMTime(const QString& path, std::int64_t seconds)
{
    QByteArray bytes;
    ASSERT_TRUE(EncodePath(path, bytes));
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(bytes.constData(), &times), 0);
}

TEST(DesktopThumbnailsTest, UrisAndNamesAreTheDesktopThumbnailersOwn)
{
    // The name every desktop thumbnailer gives this file's thumbnail.
    EXPECT_EQ(TDesktopThumbnailCache::ThumbnailName("file:///home/jens/photos/me.png"),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    struct sCase
    {
        QString path;
        QByteArray uri;
    };
    const QString latin1 = DecodeFileName(QByteArray("/tmp/caf\xE9.jpg"));
    const sCase cases[] = {
        {QStringLiteral("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png"},
        {QStringLiteral("/tmp/a b#c?.jpg"), "file:///tmp/a%20b%23c%3F.jpg"},
        {QStringLiteral("/tmp/x;[1].jpg"), "file:///tmp/x%3B%5B1%5D.jpg"},
        {QStringLiteral("/tmp/!$&'()*+,=:@~-_.jpg"), "file:///tmp/!$&'()*+,=:@~-_.jpg"},
        {QStringLiteral("/tmp/%25\"<>\\^`{|}.jpg"), "file:///tmp/%2525%22%3C%3E%5C%5E%60%7B%7C%7D.jpg"},
        {QString::fromUtf8("/tmp/\xC3\xA9t\xC3\xA9.jpg"), "file:///tmp/%C3%A9t%C3%A9.jpg"},
        // A name that is not UTF-8 keeps its byte.
        {latin1, "file:///tmp/caf%E9.jpg"},
        {QStringLiteral("relative.jpg"), ""},
        {QString(), ""},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(TDesktopThumbnailCache::FileUri(c.path), c.uri) << c.path.toStdString();
}

TEST(DesktopThumbnailsTest, BucketsBySize)
{
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1},    {1, 0},    {128, 0},  {129, 1},
                                         {256, 1}, {257, 2}, {512, 2}, {513, 3}, {5000, 3}};
    for (const auto& [size, bucket] : cases)
        EXPECT_EQ(TDesktopThumbnailCache::BucketFor(size), bucket) << size;
}

TEST(DesktopThumbnailsTest, StoreThenLookUpByBucketAndTime)
{
    QTemporaryDir dir;
    const TDesktopThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    const QString file = WriteFile(dir, QStringLiteral("photo one.jpg"), "not decoded here");
    const std::int64_t mtime = MTimeOf(file);
    EXPECT_EQ(cache.Lookup(file, 128, nullptr), eDesktopThumb::NotFound);

    // A large picture goes into the "large" bucket reduced to 256.
    ASSERT_EQ(cache.Store(file, mtime, Solid(1000, 500, qRgb(200, 30, 30)), 256), 0);
    const QString large = cache.ThumbnailPath(TDesktopThumbnailCache::FileUri(file), 1);
    EXPECT_TRUE(large.contains(QStringLiteral("/thumbnails/large/")));
    QFileInfo info(large);
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    QFile written(large);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    sThumbnailPngFacts facts;
    ASSERT_TRUE(ReadThumbnailPngFacts(bytes.constData(), std::size_t(bytes.size()), facts));
    EXPECT_EQ(facts.Uri, TDesktopThumbnailCache::FileUri(file));
    EXPECT_EQ(facts.MTime, QByteArray::number(qlonglong(mtime)));
    EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), QSize(256, 128));

    QImage found;
    std::int64_t seen = 0;
    // The bucket itself and the smaller sizes it serves.
    EXPECT_EQ(cache.Lookup(file, 256, &found, &seen), eDesktopThumb::Cached);
    EXPECT_EQ(found.size(), QSize(256, 128));
    EXPECT_EQ(seen, mtime);
    EXPECT_EQ(cache.Lookup(file, 100, nullptr), eDesktopThumb::Cached);
    // Only a smaller one for a larger size.
    EXPECT_EQ(cache.Lookup(file, 512, nullptr), eDesktopThumb::LowQuality);

    // The file changed: its thumbnail no longer stands for it.
    SetMTime(file, mtime - 100);
    EXPECT_EQ(cache.Lookup(file, 256, nullptr), eDesktopThumb::NotFound);

    // A failure marker of the file as it is now.
    ASSERT_EQ(cache.StoreFailure(file, mtime - 100), 0);
    EXPECT_EQ(cache.Lookup(file, 256, nullptr), eDesktopThumb::Failed);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("thumbnails/fail/quenlowe/"))
                                  + TDesktopThumbnailCache::ThumbnailName(TDesktopThumbnailCache::FileUri(file))));
    // A thumbnail stored later wins and takes the marker away.
    ASSERT_EQ(cache.Store(file, mtime - 100, Solid(64, 64, qRgb(0, 0, 255)), 128), 0);
    EXPECT_EQ(cache.Lookup(file, 128, &found), eDesktopThumb::Cached);
    EXPECT_EQ(found.size(), QSize(64, 64));
    EXPECT_EQ(cache.Lookup(file, 256, nullptr), eDesktopThumb::LowQuality);

    EXPECT_EQ(cache.Lookup(dir.filePath(QStringLiteral("gone.jpg")), 128, nullptr), eDesktopThumb::NoFile);
    EXPECT_EQ(cache.Lookup(QString(), 128, nullptr), eDesktopThumb::Unnamed);
    EXPECT_NE(cache.Store(QString(), 0, Solid(4, 4, 0), 128), 0);
}

TEST(DesktopThumbnailsTest, AThumbnailOfAnotherProgramFindsANameThatIsNotUtf8)
{
    QTemporaryDir dir;
    const TDesktopThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString file = DecodeFileName(folder + "/caf\xE9.jpg");
    {
        QByteArray bytes;
        ASSERT_TRUE(EncodePath(file, bytes));
        FILE* f = std::fopen(bytes.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
    }
    // As a thumbnailer of the desktop names it: the MD5 of the URI with "%E9".
    const QByteArray uri = "file://" + folder + "/caf%E9.jpg";
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    QDir().mkpath(dir.filePath(QStringLiteral("thumbnails/normal")));
    WriteFile(dir, QStringLiteral("thumbnails/normal/") + name + QStringLiteral(".png"),
              WithChunks(Solid(100, 75, qRgb(1, 2, 3)), ThumbTexts(uri, MTimeOf(file))));
    QImage found;
    EXPECT_EQ(cache.Lookup(file, 128, &found), eDesktopThumb::Cached);
    EXPECT_EQ(found.size(), QSize(100, 75));
    // Qt's own removal of the folder cannot name this file.
    QByteArray bytes;
    ASSERT_TRUE(EncodePath(file, bytes));
    ::unlink(bytes.constData());
}

TEST(DesktopThumbnailsTest, DamagedOrForeignPngsCountAsAbsent)
{
    QTemporaryDir dir;
    const TDesktopThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    const QString file = WriteFile(dir, QStringLiteral("p.png"), "x");
    const QByteArray uri = TDesktopThumbnailCache::FileUri(file);
    const std::int64_t mtime = MTimeOf(file);
    const QByteArray texts = ThumbTexts(uri, mtime);
    const QByteArray good = WithChunks(Solid(64, 48, qRgb(9, 9, 9)), texts);
    QDir().mkpath(dir.filePath(QStringLiteral("thumbnails/normal")));
    WriteFile(dir, QStringLiteral("thumbnails/normal/") + TDesktopThumbnailCache::ThumbnailName(uri), good);
    EXPECT_EQ(cache.Lookup(file, 128, nullptr), eDesktopThumb::Cached);

    sThumbnailPngFacts facts;
    ASSERT_TRUE(ReadThumbnailPngFacts(good.constData(), std::size_t(good.size()), facts));
    EXPECT_EQ(facts.Width, 64);
    EXPECT_EQ(facts.Height, 48);
    EXPECT_EQ(facts.Uri, uri);
    EXPECT_EQ(facts.MTime, QByteArray::number(qlonglong(mtime)));

    // Texts compressed, as other writers keep long ones.
    QByteArray compressed(256, '\0');
    uLongf length = uLongf(compressed.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(compressed.data()), &length,
                       reinterpret_cast<const Bytef*>(uri.constData()), uLong(uri.size())),
              Z_OK);
    compressed.truncate(qsizetype(length));
    const QByteArray mtimeText = QByteArray::number(qlonglong(mtime));
    const QByteArray zText = Chunk("zTXt", QByteArray("Thumb::URI") + '\0' + '\0' + compressed)
                             + Chunk("iTXt", QByteArray("Thumb::MTime") + '\0' + '\0' + '\0' + "en" + '\0' + '\0'
                                                 + mtimeText);
    const QByteArray other = WithChunks(Solid(64, 48, qRgb(9, 9, 9)), zText);
    ASSERT_TRUE(ReadThumbnailPngFacts(other.constData(), std::size_t(other.size()), facts));
    EXPECT_EQ(facts.Uri, uri);
    EXPECT_EQ(facts.MTime, mtimeText);

    QByteArray flipped = good;
    flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 0x40);
    QByteArray badSignature = good;
    badSignature[1] = 'Q';
    const QByteArray noHeaderFirst = good.left(8) + texts + good.mid(8);
    struct sCase
    {
        const char* what;
        QByteArray bytes;
    };
    const sCase damaged[] = {
        {"cut short", good.left(good.size() - 12)},
        {"cut inside a chunk", good.left(40)},
        {"signature only", good.left(8)},
        {"a byte of the picture flipped", flipped},
        {"a wrong signature", badSignature},
        {"texts before the header", noHeaderFirst},
        {"bytes after IEND", good + "junk"},
        {"over 1024 pixels a side", WithChunks(Solid(1025, 10, 0), texts)},
        {"a length past the end", good.left(8) + BigEndian(0x7FFFFFF0) + good.mid(12)},
        {"nothing", QByteArray()},
    };
    for (const sCase& c : damaged) {
        EXPECT_FALSE(ReadThumbnailPngFacts(c.bytes.constData(), std::size_t(c.bytes.size()), facts)) << c.what;
        // In the cache it is absent.
        WriteFile(dir, QStringLiteral("thumbnails/normal/") + TDesktopThumbnailCache::ThumbnailName(uri), c.bytes);
        EXPECT_EQ(cache.Lookup(file, 128, nullptr), eDesktopThumb::NotFound) << c.what;
    }
    // Sound, but naming another file or another time.
    const std::pair<const char*, QByteArray> foreign[] = {
        {"another URI", WithChunks(Solid(8, 8, 0), ThumbTexts(uri + "x", mtime))},
        {"another time", WithChunks(Solid(8, 8, 0), ThumbTexts(uri, mtime + 1))},
        {"no texts", Png(Solid(8, 8, 0))},
    };
    for (const auto& [what, bytes] : foreign) {
        WriteFile(dir, QStringLiteral("thumbnails/normal/") + TDesktopThumbnailCache::ThumbnailName(uri), bytes);
        EXPECT_EQ(cache.Lookup(file, 128, nullptr), eDesktopThumb::NotFound) << what;
    }
    WriteFile(dir, QStringLiteral("thumbnails/normal/") + TDesktopThumbnailCache::ThumbnailName(uri), good);
    EXPECT_EQ(cache.Lookup(file, 128, nullptr), eDesktopThumb::Cached);
}

TEST(DesktopThumbnailsTest, TheRootFollowsTheEnvironment)
{
    {
        const testutil::TScopedEnv cacheHome("XDG_CACHE_HOME", "/tmp/quenlowe-cache-home");
        EXPECT_EQ(TDesktopThumbnailCache().Root(), QStringLiteral("/tmp/quenlowe-cache-home/thumbnails"));
    }
    const testutil::TScopedEnv cacheHome("XDG_CACHE_HOME", "");
    const testutil::TScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(TDesktopThumbnailCache().Root(), QStringLiteral("/home/someone/.cache/thumbnails"));
}

} // namespace
