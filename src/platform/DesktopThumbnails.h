#pragma once

// The desktop's thumbnail cache, laid out as the desktop's thumbnailers
// share it: below $XDG_CACHE_HOME/thumbnails (else
// ~/.cache/thumbnails) one folder per size bucket, "normal" (128 pixels),
// "large" (256), "x-large" (512) and "xx-large" (1024), and "fail/<program>"
// for files a thumbnailer could not read. A thumbnail is a PNG named by the
// MD5 of the file's URI; its Thumb::URI and Thumb::MTime texts name the file
// and its modification time, and it stands for the file only while both
// match. The URI is made from the name's bytes, as the desktop's
// thumbnailers make it, so a name that is not UTF-8 finds their thumbnail.
//
// Other programs write this cache: a PNG is checked chunk by chunk (the
// header first, lengths within the file, every CRC, IEND at the end, at most
// 1024 pixels a side) before anything decodes it, and one that fails counts
// as absent. What the program writes is a conformant PNG, the user's alone
// (mode 0600), written under a temporary name and renamed into place.
//
// Thread-safety: an object holds its root folder only; any thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <QByteArray>
#include <QImage>
#include <QString>

// What the cache holds for a file.
enum class eDesktopThumb : std::int32_t {
    Cached = 0,     // a thumbnail of at least the size asked
    LowQuality = 1, // only one of a smaller bucket
    Failed = 2,     // a failure marker: no thumbnailer could read the file
    NotFound = 3,   // nothing for the file
    NoFile = 4,     // the file itself is missing
    Unnamed = 5,    // the path cannot name a file (empty, or no bytes encode it)
};

// The facts of a thumbnail PNG that the cache reads before decoding it.
struct sThumbnailPngFacts
{
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    QByteArray Uri;   // Thumb::URI, empty when absent
    QByteArray MTime; // Thumb::MTime as written, empty when absent
};

// The largest side of a thumbnail the cache accepts, and of its file.
constexpr std::int32_t kDesktopThumbMaxSide = 1024;
constexpr std::int64_t kDesktopThumbMaxBytes = 16 * 1024 * 1024;

// Walks the PNG's chunks and reads its header and its Thumb:: texts (tEXt,
// zTXt or iTXt). True only for a whole, sound PNG: the signature, IHDR first
// and of 13 bytes, sides from 1 to kDesktopThumbMaxSide, every chunk inside
// the bytes with its CRC right, at least one IDAT, IEND last and nothing
// after it. Never reads outside the size bytes.
bool ReadThumbnailPngFacts(const void* data, std::size_t size, sThumbnailPngFacts& facts);

class TDesktopThumbnailCache
{
public:
    // The buckets' folder names and sides, smallest first.
    static constexpr int kBucketCount = 4;
    static const char* const kBucketNames[kBucketCount];
    static constexpr std::int32_t kBucketSides[kBucketCount] = {128, 256, 512, 1024};
    // The folder of the program's failure markers, below "fail".
    static const char* const kFailFolder;

    // root: the cache's folder; empty: $XDG_CACHE_HOME/thumbnails, else
    // $HOME/.cache/thumbnails, as the environment says now.
    explicit TDesktopThumbnailCache(const QString& root = QString());

    const QString& Root() const { return root_; }

    // "file://" and the path's bytes, those outside the URI's unreserved and
    // path characters written "%XX" as the desktop's thumbnailers write
    // them; empty when the path cannot be encoded or is not absolute.
    static QByteArray FileUri(const QString& path);
    // The MD5 of the URI in 32 lower-case hexadecimal digits, and ".png".
    static QString ThumbnailName(const QByteArray& uri);
    // The index of the smallest bucket whose side is at least size (the
    // largest for sizes above 1024; "large" for a size of 0 or less).
    static int BucketFor(std::int32_t size);
    // The file's modification time in whole seconds; false when it cannot be
    // read (a missing file).
    static bool FileMTime(const QString& path, std::int64_t& mtime);

    QString ThumbnailPath(const QByteArray& uri, int bucket) const;
    QString FailurePath(const QByteArray& uri) const;

    // What the cache holds for the file at size, never extracting: Cached
    // (image, when asked, receives the picture decoded) from the bucket of
    // size or a larger one; else LowQuality when only a smaller bucket holds
    // it; else Failed for the program's failure marker; else NotFound. A
    // thumbnail whose texts or checks fail counts as absent. mtime, when
    // asked, receives the file's time.
    eDesktopThumb Lookup(const QString& path, std::int32_t size, QImage* image, std::int64_t* mtime = nullptr) const;

    // The file's thumbnail from the first of the buckets, in the order
    // given, that holds a sound one naming uri at mtime: its bucket, image
    // receiving the picture; -1 when none does (image untouched). A missing
    // cache folder is a bucket without it.
    int ReadFirstOf(const QByteArray& uri, std::int64_t mtime, std::initializer_list<int> buckets,
                    QImage& image) const;

    // Writes picture, reduced to the bucket of size when larger, as the
    // file's thumbnail with its time mtime; any failure marker of the file
    // goes. 0, or the Windows error code of the failure.
    int Store(const QString& path, std::int64_t mtime, const QImage& picture, std::int32_t size) const;
    // Writes the program's failure marker of the file (a one-pixel PNG with
    // the same texts). 0, or the Windows error code.
    int StoreFailure(const QString& path, std::int64_t mtime) const;

private:
    // The picture of a thumbnail file when it is sound and names the file.
    static bool ReadMatching(const QString& file, const QByteArray& uri, std::int64_t mtime, QImage* image);
    int WritePng(const QString& file, const QByteArray& uri, std::int64_t mtime, const QImage& picture) const;

    QString root_;
};
