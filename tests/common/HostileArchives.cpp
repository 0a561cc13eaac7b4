#include "common/HostileArchives.h"

#include <zlib.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "common/TestUtil.h"

namespace testutil {

namespace {

void AppendLe32(QByteArray& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

std::uint32_t Crc32(const QByteArray& bytes)
{
    return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// The xz format's variable-length integer.
QByteArray VarInt(std::uint64_t value)
{
    QByteArray bytes;
    while (value >= 0x80) {
        bytes.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.append(char(value));
    return bytes;
}

void PadTo4(QByteArray& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.append('\0');
}

QByteArray XzStream(const QByteArray& content, std::uint64_t listedSize)
{
    const QByteArray flags("\x00\x01", 2); // CRC32 checks
    QByteArray stream("\xFD" "7zXZ\x00", 6);
    stream += flags;
    AppendLe32(stream, Crc32(flags));
    // Block header: its size, no sizes stored, one filter: LZMA2 with an
    // 8 MiB dictionary.
    QByteArray header("\x00\x00\x21\x01\x16", 5);
    PadTo4(header);
    header[0] = char((header.size() + 4) / 4 - 1);
    AppendLe32(header, Crc32(header));
    QByteArray data;
    for (qsizetype at = 0; at < content.size(); at += 0x10000) {
        const QByteArray chunk = content.mid(at, 0x10000);
        data.append(char(at == 0 ? 0x01 : 0x02)); // stored; the first resets the dictionary
        data.append(char((chunk.size() - 1) >> 8));
        data.append(char((chunk.size() - 1) & 0xFF));
        data += chunk;
    }
    data.append('\0');
    const std::uint64_t unpadded = std::uint64_t(header.size() + data.size() + 4);
    QByteArray block = header + data;
    PadTo4(block);
    AppendLe32(block, Crc32(content));
    stream += block;
    QByteArray index("\x00", 1);
    index += VarInt(1) + VarInt(unpadded) + VarInt(listedSize);
    PadTo4(index);
    AppendLe32(index, Crc32(index));
    stream += index;
    QByteArray backward;
    AppendLe32(backward, std::uint32_t(index.size() / 4 - 1));
    backward += flags;
    AppendLe32(stream, Crc32(backward));
    stream += backward + QByteArray("YZ");
    return stream;
}

} // namespace

QByteArray MakeGzip(const QByteArray& content, std::uint32_t listedSize)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray deflated(qsizetype(deflateBound(&z, uLong(content.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = uInt(deflated.size());
    deflate(&z, Z_FINISH);
    deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    QByteArray file("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10); // no name, no time, Unix
    file += deflated;
    AppendLe32(file, Crc32(content));
    AppendLe32(file, listedSize);
    return file;
}

QByteArray MakeXzStreams(const QByteArray& content, int count, std::uint64_t listedSize)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += XzStream(content, listedSize);
    return bytes;
}

QString MakeZip(const QString& archive, const std::vector<TZipMember>& members, int year)
{
    // The contents go in files, one per distinct content; the names, whole,
    // as the script's arguments.
    QTemporaryDir contents;
    if (!contents.isValid())
        return QStringLiteral("no temporary folder");
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys, warnings, zipfile\n"
                                         "warnings.simplefilter('ignore')\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "    for i in range(3, len(sys.argv), 2):\n"
                                         "        with open(sys.argv[i + 1], 'rb') as f:\n"
                                         "            info = zipfile.ZipInfo(sys.argv[i], (int(sys.argv[2]), 1, 2, 3, 4, 6))\n"
                                         "            z.writestr(info, f.read(), zipfile.ZIP_DEFLATED)\n"),
                          archive, QString::number(year)};
    std::vector<QByteArray> written;
    for (const auto& [name, content] : members) {
        std::size_t at = 0;
        while (at < written.size() && written[at] != content)
            ++at;
        const QString file = contents.filePath(QString::number(at));
        if (at == written.size()) {
            if (!WriteBytes(file.toUtf8(), content))
                return QStringLiteral("the contents cannot be written");
            written.push_back(content);
        }
        arguments << name << file;
    }
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString();
}

} // namespace testutil
