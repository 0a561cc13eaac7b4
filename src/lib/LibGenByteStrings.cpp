#include "lib/LibGenByteStrings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "platform/RtlExceptions.h"

namespace {

constexpr std::size_t kCopyBuffer = 1 << 20;

int ZlibLevel(std::int32_t level)
{
    switch (level) {
    case 0:
        return Z_NO_COMPRESSION;
    case 1:
        return Z_BEST_SPEED;
    case 3:
        return Z_BEST_COMPRESSION;
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

// Ends the stream whatever way the caller leaves.
struct InflateGuard
{
    z_stream* stream;
    ~InflateGuard() { inflateEnd(stream); }
};

struct DeflateGuard
{
    z_stream* stream;
    ~DeflateGuard() { deflateEnd(stream); }
};

} // namespace

QByteArray ZCompressStr(const QByteArray& bytes, std::int32_t level)
{
    z_stream zs{};
    if (deflateInit2(&zs, ZlibLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    DeflateGuard guard{&zs};

    QByteArray out;
    std::vector<char> buffer(kCopyBuffer);
    const char* input = bytes.constData();
    qsizetype left = bytes.size();
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // zlib counts in 32 bits: the input goes in a chunk at a time.
        if (zs.avail_in == 0 && left > 0) {
            const qsizetype chunk = std::min<qsizetype>(left, kCopyBuffer);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
            zs.avail_in = static_cast<uInt>(chunk);
            input += chunk;
            left -= chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&zs, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (rc == Z_STREAM_ERROR)
            throw std::logic_error("deflate: inconsistent stream state");
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - zs.avail_out));
    }
    return out;
}

QByteArray ZDecompressStr(const QByteArray& stream, qsizetype maxBytes)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK)
        throw std::bad_alloc();
    InflateGuard guard{&zs};

    QByteArray out;
    std::vector<char> buffer(kCopyBuffer);
    const char* input = stream.constData();
    qsizetype left = stream.size();
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            const qsizetype chunk = std::min<qsizetype>(left, kCopyBuffer);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
            zs.avail_in = static_cast<uInt>(chunk);
            input += chunk;
            left -= chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
        zs.avail_out = static_cast<uInt>(buffer.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        // Z_OK means progress; Z_BUF_ERROR means none is possible, which with
        // every byte given is a stream cut short.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const char* reason = zs.msg != nullptr ? zs.msg
                : rc == Z_BUF_ERROR                ? "unexpected end of stream"
                                                   : "invalid stream";
            throw EZDecompressionError(QStringLiteral("Decompression error: %1").arg(QString::fromUtf8(reason)));
        }
        const auto produced = static_cast<qsizetype>(buffer.size() - zs.avail_out);
        if (maxBytes >= 0 && produced > maxBytes - out.size())
            throw EZDecompressionError(
                QStringLiteral("Decompression error: more than %1 bytes").arg(maxBytes));
        out.append(buffer.data(), produced);
        if (rc == Z_STREAM_END)
            return out;
    }
}

std::int32_t FindBytes(const void* buffer, std::int32_t bufferLength, const void* pattern,
                       std::int32_t patternLength)
{
    if (bufferLength < 0 || patternLength < 0 || patternLength > bufferLength)
        return -1;
    const auto* hay = static_cast<const unsigned char*>(buffer);
    for (std::int32_t i = 0; i <= bufferLength - patternLength; ++i) {
        if (std::memcmp(hay + i, pattern, static_cast<std::size_t>(patternLength)) == 0)
            return i;
    }
    return -1;
}

std::int32_t GetOrientation(std::int32_t width, std::int32_t height, std::int32_t exifOrientation)
{
    if (width == 0 || height == 0 || exifOrientation == 0)
        return kOrientationUndefined;
    if (width == height)
        return kOrientationSquare;
    const bool turned = exifOrientation < 1 || exifOrientation > 4;
    const std::int32_t shownWidth = turned ? height : width;
    const std::int32_t shownHeight = turned ? width : height;
    return shownWidth < shownHeight ? kOrientationPortrait : kOrientationLandscape;
}

QString OrientationToStr(std::int32_t orientation)
{
    switch (orientation) {
    case kOrientationUndefined:
        return QStringLiteral("Undefined");
    case kOrientationPortrait:
        return QStringLiteral("Portrait");
    case kOrientationLandscape:
        return QStringLiteral("Landscape");
    case kOrientationSquare:
        return QStringLiteral("Square");
    default:
        return QStringLiteral("Unexpected value!!!");
    }
}
