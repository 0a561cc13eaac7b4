#include "logread/ZipReader.h"

#include <cstdint>

#include <zlib.h>

#include "platform/FileAccess.h"

namespace logread {

namespace {

std::uint32_t U16(const QByteArray& b, qsizetype at)
{
    return quint8(b[at]) | (quint8(b[at + 1]) << 8);
}

std::uint32_t U32(const QByteArray& b, qsizetype at)
{
    return U16(b, at) | (U16(b, at + 2) << 16);
}

sZipEntry Fail(const QString& why)
{
    sZipEntry e;
    e.error = why;
    return e;
}

// The zipped log of a long run is a few megabytes.
constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;

} // namespace

sZipEntry ReadSingleEntryZip(const QString& path)
{
    int error = 0;
    const QByteArray bytes = ReadFileStart(path, kMaxArchiveBytes, error);
    if (error != 0)
        return Fail(QStringLiteral("cannot open"));
    return ReadSingleEntryZip(bytes);
}

bool IsZip(const QByteArray& bytes)
{
    return bytes.size() >= 4 && U32(bytes, 0) == 0x04034b50;
}

sZipEntry ReadSingleEntryZip(const QByteArray& b)
{
    if (b.size() < 22)
        return Fail(QStringLiteral("too short"));
    qsizetype end = -1;
    for (qsizetype at = b.size() - 22; at >= 0 && at >= b.size() - 22 - 65535; --at)
        if (U32(b, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end < 0)
        return Fail(QStringLiteral("no end record"));
    if (U16(b, end + 8) != 1 || U16(b, end + 10) != 1)
        return Fail(QStringLiteral("not one entry"));
    const qsizetype cdSize = U32(b, end + 12);
    const qsizetype cd = U32(b, end + 16);
    if (cd + cdSize != end || cdSize < 46)
        return Fail(QStringLiteral("central directory out of place"));
    if (U32(b, cd) != 0x02014b50)
        return Fail(QStringLiteral("no central header"));
    const int method = int(U16(b, cd + 10));
    const std::uint32_t crc = U32(b, cd + 16);
    const qsizetype packed = U32(b, cd + 20);
    const qsizetype plain = U32(b, cd + 24);
    const qsizetype nameLen = U16(b, cd + 28);
    if (46 + nameLen + U16(b, cd + 30) + U16(b, cd + 32) != cdSize)
        return Fail(QStringLiteral("central header size"));
    const QByteArray name = b.mid(cd + 46, nameLen);
    const qsizetype local = U32(b, cd + 42);
    if (local + 30 > cd || U32(b, local) != 0x04034b50)
        return Fail(QStringLiteral("no local header"));
    if (U32(b, local + 14) != crc || qsizetype(U32(b, local + 18)) != packed || qsizetype(U32(b, local + 22)) != plain
        || U16(b, local + 8) != std::uint32_t(method) || b.mid(local + 30, U16(b, local + 26)) != name)
        return Fail(QStringLiteral("local header differs from the central one"));
    const qsizetype dataAt = local + 30 + U16(b, local + 26) + U16(b, local + 28);
    if (dataAt + packed != cd)
        return Fail(QStringLiteral("data out of place"));
    // Deflate packs at most 1032 to 1: a larger size is a damaged header,
    // not a reason to allocate gigabytes.
    if (plain > packed * 1032 + 64)
        return Fail(QStringLiteral("unpacked size out of reach"));

    QByteArray data(plain, Qt::Uninitialized);
    if (method == 8) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return Fail(QStringLiteral("inflateInit2"));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.constData() + dataAt));
        z.avail_in = uInt(packed);
        z.next_out = reinterpret_cast<Bytef*>(data.data());
        z.avail_out = uInt(plain);
        const int status = inflate(&z, Z_FINISH);
        const bool whole = status == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
        inflateEnd(&z);
        if (!whole)
            return Fail(QStringLiteral("inflate"));
    } else if (method == 0 && packed == plain) {
        data = b.mid(dataAt, plain);
    } else {
        return Fail(QStringLiteral("unknown method"));
    }
    if (crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())) != crc)
        return Fail(QStringLiteral("CRC"));

    sZipEntry e;
    e.ok = true;
    e.name = QString::fromUtf8(name);
    e.method = method;
    e.data = data;
    return e;
}

} // namespace logread
