#include "platform/DesktopThumbnails.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

const char* const TDesktopThumbnailCache::kBucketNames[kBucketCount] = {"normal", "large", "x-large", "xx-large"};
const char* const TDesktopThumbnailCache::kFailFolder = "quenlowe";

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The longest text the cache reads out of a compressed chunk.
constexpr uLong kMaxTextBytes = 64 * 1024;
const QByteArray kUriKey = QByteArrayLiteral("Thumb::URI");
const QByteArray kMTimeKey = QByteArrayLiteral("Thumb::MTime");

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void PutBigEndian32(QByteArray& out, std::uint32_t value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// zlib data of at most kMaxTextBytes once inflated; false when it is not.
bool Inflate(const std::uint8_t* data, std::size_t size, QByteArray& out)
{
    out.resize(kMaxTextBytes);
    uLongf length = kMaxTextBytes;
    uLong consumed = uLong(size);
    if (uncompress2(reinterpret_cast<Bytef*>(out.data()), &length, data, &consumed) != Z_OK)
        return false;
    out.truncate(qsizetype(length));
    return true;
}

// The key of a text chunk and the place its body starts, or false when the
// keyword has no end inside the chunk.
bool SplitKeyword(const std::uint8_t* data, std::size_t size, QByteArray& key, std::size_t& body)
{
    const void* zero = std::memchr(data, 0, std::min<std::size_t>(size, 80));
    if (zero == nullptr)
        return false;
    const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(zero) - data);
    key = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
    body = length + 1;
    return true;
}

// Reads a Thumb:: text out of a tEXt, zTXt or iTXt chunk; other keys and
// damaged chunks are passed over (their CRC was right: the PNG stays sound).
void ReadTextChunk(const std::uint8_t* type, const std::uint8_t* data, std::size_t size, sThumbnailPngFacts& facts)
{
    QByteArray key;
    std::size_t at = 0;
    if (!SplitKeyword(data, size, key, at) || (key != kUriKey && key != kMTimeKey))
        return;
    QByteArray text;
    if (std::memcmp(type, "tEXt", 4) == 0) {
        text = QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
    } else if (std::memcmp(type, "zTXt", 4) == 0) {
        if (at + 1 > size || data[at] != 0 || !Inflate(data + at + 1, size - at - 1, text))
            return;
    } else {
        // iTXt: compression flag and method, language tag, translated keyword.
        if (at + 2 > size)
            return;
        const bool compressed = data[at] != 0;
        std::size_t p = at + 2;
        for (int skip = 0; skip < 2; ++skip) {
            const void* zero = p < size ? std::memchr(data + p, 0, size - p) : nullptr;
            if (zero == nullptr)
                return;
            p = std::size_t(static_cast<const std::uint8_t*>(zero) - data) + 1;
        }
        if (compressed) {
            if (data[at + 1] != 0 || !Inflate(data + p, size - p, text))
                return;
        } else {
            text = QByteArray(reinterpret_cast<const char*>(data + p), qsizetype(size - p));
        }
    }
    (key == kUriKey ? facts.Uri : facts.MTime) = text;
}

// A chunk's bytes: length, type, data and CRC.
QByteArray Chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    PutBigEndian32(chunk, std::uint32_t(data.size()));
    chunk.append(type, 4).append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    PutBigEndian32(chunk, std::uint32_t(crc));
    return chunk;
}

QByteArray TextChunk(const QByteArray& key, const QByteArray& text)
{
    return Chunk("tEXt", key + '\0' + text);
}

bool ParseMTime(const QByteArray& text, std::int64_t& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

// A thumbnail file's bytes, up to one more than the cache accepts; empty when
// it cannot be read. Most files asked for are missing: a stat, which costs
// the system less than a failed open, tells.
QByteArray ReadThumbnailFile(const QString& file)
{
    QByteArray native;
    struct stat st {};
    if (!EncodePath(file, native) || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    const TFileHandle fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    const qint64 size = std::min<qint64>(st.st_size, kDesktopThumbMaxBytes + 1);
    QByteArray bytes(size, Qt::Uninitialized);
    return ReadAllAt(fd.Get(), bytes.data(), std::size_t(size), 0) ? bytes : QByteArray();
}

QString CacheRoot()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !base.startsWith(u'/'))
        base = qEnvironmentVariable("HOME") + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

} // namespace

bool ReadThumbnailPngFacts(const void* data, std::size_t size, sThumbnailPngFacts& facts)
{
    facts = sThumbnailPngFacts();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes == nullptr || size < sizeof kPngSignature || std::memcmp(bytes, kPngSignature, 8) != 0)
        return false;
    std::size_t at = sizeof kPngSignature;
    bool header = false;
    bool image = false;
    while (size - at >= 12) {
        const std::uint32_t length = BigEndian32(bytes + at);
        const std::uint8_t* type = bytes + at + 4;
        if (length > size - at - 12)
            return false;
        const std::uint8_t* body = type + 4;
        uLong crc = crc32(0, type, 4);
        crc = crc32(crc, body, uInt(length));
        if (std::uint32_t(crc) != BigEndian32(body + length))
            return false;
        at += 12 + std::size_t(length);
        if (!header) {
            // The header comes first and holds sides of 1 to the limit.
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return false;
            facts.Width = std::int32_t(BigEndian32(body));
            facts.Height = std::int32_t(BigEndian32(body + 4));
            if (facts.Width < 1 || facts.Height < 1 || facts.Width > kDesktopThumbMaxSide
                || facts.Height > kDesktopThumbMaxSide)
                return false;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            image = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return image && at == size;
        } else if (std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0
                   || std::memcmp(type, "iTXt", 4) == 0) {
            ReadTextChunk(type, body, length, facts);
        }
    }
    // Cut short: no IEND.
    return false;
}

TDesktopThumbnailCache::TDesktopThumbnailCache(const QString& root)
    : root_(root.isEmpty() ? CacheRoot() : root)
{
}

QByteArray TDesktopThumbnailCache::FileUri(const QString& path)
{
    if (!path.startsWith(u'/'))
        return QByteArray();
    const QUrl url = LocalFileUrl(path);
    if (url.isEmpty())
        return QByteArray();
    // The desktop's thumbnailers also escape ";", "[" and "]" in a path.
    QByteArray uri = url.toEncoded();
    uri.replace(';', "%3B").replace('[', "%5B").replace(']', "%5D");
    return uri;
}

QString TDesktopThumbnailCache::ThumbnailName(const QByteArray& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

int TDesktopThumbnailCache::BucketFor(std::int32_t size)
{
    if (size <= 0)
        return 1;
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        if (kBucketSides[bucket] >= size)
            return bucket;
    return kBucketCount - 1;
}

bool TDesktopThumbnailCache::FileMTime(const QString& path, std::int64_t& mtime)
{
    QByteArray encoded;
    struct stat st {};
    if (!EncodePath(path, encoded) || ::stat(encoded.constData(), &st) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    mtime = std::int64_t(st.st_mtim.tv_sec);
    return true;
}

QString TDesktopThumbnailCache::ThumbnailPath(const QByteArray& uri, int bucket) const
{
    return root_ + u'/' + QLatin1String(kBucketNames[std::clamp(bucket, 0, kBucketCount - 1)]) + u'/'
           + ThumbnailName(uri);
}

QString TDesktopThumbnailCache::FailurePath(const QByteArray& uri) const
{
    return root_ + QStringLiteral("/fail/") + QLatin1String(kFailFolder) + u'/' + ThumbnailName(uri);
}

bool TDesktopThumbnailCache::ReadMatching(const QString& file, const QByteArray& uri, std::int64_t mtime,
                                          QImage* image)
{
    const QByteArray bytes = ReadThumbnailFile(file);
    if (bytes.isEmpty() || bytes.size() > kDesktopThumbMaxBytes)
        return false;
    sThumbnailPngFacts facts;
    std::int64_t written = 0;
    if (!ReadThumbnailPngFacts(bytes.constData(), std::size_t(bytes.size()), facts) || facts.Uri != uri
        || !ParseMTime(facts.MTime, written) || written != mtime)
        return false;
    if (image == nullptr)
        return true;
    QImage decoded;
    if (!decoded.loadFromData(bytes, "PNG") || decoded.width() != facts.Width || decoded.height() != facts.Height)
        return false;
    *image = std::move(decoded);
    return true;
}

eDesktopThumb TDesktopThumbnailCache::Lookup(const QString& path, std::int32_t size, QImage* image,
                                             std::int64_t* mtime) const
{
    const QByteArray uri = FileUri(path);
    if (uri.isEmpty())
        return eDesktopThumb::Unnamed;
    std::int64_t time = 0;
    if (!FileMTime(path, time))
        return eDesktopThumb::NoFile;
    if (mtime != nullptr)
        *mtime = time;
    const int wanted = BucketFor(size);
    for (int bucket = wanted; bucket < kBucketCount; ++bucket)
        if (ReadMatching(ThumbnailPath(uri, bucket), uri, time, image))
            return eDesktopThumb::Cached;
    for (int bucket = wanted - 1; bucket >= 0; --bucket)
        if (ReadMatching(ThumbnailPath(uri, bucket), uri, time, nullptr))
            return eDesktopThumb::LowQuality;
    if (ReadMatching(FailurePath(uri), uri, time, nullptr))
        return eDesktopThumb::Failed;
    return eDesktopThumb::NotFound;
}

int TDesktopThumbnailCache::ReadFirstOf(const QByteArray& uri, std::int64_t mtime, std::initializer_list<int> buckets,
                                        QImage& image) const
{
    const QString name = ThumbnailName(uri);
    for (const int bucket : buckets)
        if (bucket >= 0 && bucket < kBucketCount
            && ReadMatching(root_ + u'/' + QLatin1String(kBucketNames[bucket]) + u'/' + name, uri, mtime, &image))
            return bucket;
    return -1;
}

int TDesktopThumbnailCache::WritePng(const QString& file, const QByteArray& uri, std::int64_t mtime,
                                     const QImage& picture) const
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Thumbnails are written once and read often: a light compression
        // keeps their writing quick and their files small enough.
        writer.setQuality(60);
        if (!writer.write(picture))
            return ERROR_INVALID_PARAMETER;
    }
    // The texts go right after the header, where every reader finds them.
    constexpr qsizetype kAfterHeader = 8 + 12 + 13;
    if (png.size() <= kAfterHeader)
        return ERROR_INVALID_PARAMETER;
    png.insert(kAfterHeader, TextChunk(kUriKey, uri) + TextChunk(kMTimeKey, QByteArray::number(qlonglong(mtime)))
                                 + TextChunk(QByteArrayLiteral("Software"), QByteArrayLiteral("Quenlowe")));
    const qsizetype slash = file.lastIndexOf(u'/');
    const int made = CreateFolderPath(file.left(slash), kFolderModePrivate);
    if (made != 0)
        return made;
    return WriteFileReplacing(file, png.constData(), std::size_t(png.size()), 0600);
}

int TDesktopThumbnailCache::Store(const QString& path, std::int64_t mtime, const QImage& picture,
                                  std::int32_t size) const
{
    const QByteArray uri = FileUri(path);
    if (uri.isEmpty())
        return ERROR_INVALID_NAME;
    if (picture.isNull())
        return ERROR_INVALID_PARAMETER;
    const int bucket = BucketFor(size);
    const int side = kBucketSides[bucket];
    const QImage fitted = picture.width() > side || picture.height() > side
                              ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : picture;
    const int written = WritePng(ThumbnailPath(uri, bucket), uri, mtime, fitted);
    if (written == 0)
        DeleteFileW(FailurePath(uri));
    return written;
}

int TDesktopThumbnailCache::StoreFailure(const QString& path, std::int64_t mtime) const
{
    const QByteArray uri = FileUri(path);
    if (uri.isEmpty())
        return ERROR_INVALID_NAME;
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    return WritePng(FailurePath(uri), uri, mtime, dot);
}
