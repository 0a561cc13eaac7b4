#include "common/AudioTagBytes.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>

namespace testutil {

QByteArray TinyPicture(const char* format, QRgb colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray TinyGif()
{
    static const unsigned char kGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, // screen, 2-colour table
        0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,                                     // red, black
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,             // image descriptor
        0x02, 0x02, 0x44, 0x01, 0x00,                                           // LZW data: index 0
        0x3B,
    };
    return QByteArray(reinterpret_cast<const char*>(kGif), sizeof(kGif));
}

QByteArray BigEndian32(std::uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (24 - 8 * i));
    return out;
}

QByteArray LittleEndian32(std::uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

QByteArray Synchsafe32(std::uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (21 - 7 * i)) & 0x7F);
    return out;
}

QByteArray Id3TextData(int encoding, const QString& text)
{
    QByteArray out(1, static_cast<char>(encoding));
    switch (encoding) {
    case 0:
        out += text.toLatin1();
        break;
    case 1:
        out += "\xFF\xFE";
        for (QChar c : text) {
            out += static_cast<char>(c.unicode() & 0xFF);
            out += static_cast<char>(c.unicode() >> 8);
        }
        break;
    case 2:
        for (QChar c : text) {
            out += static_cast<char>(c.unicode() >> 8);
            out += static_cast<char>(c.unicode() & 0xFF);
        }
        break;
    default:
        out += text.toUtf8();
        break;
    }
    return out;
}

QByteArray Id3Frame(int major, const QByteArray& id, const QByteArray& data, std::uint8_t formatFlags,
                    std::int64_t size)
{
    const auto stored = static_cast<std::uint32_t>(size >= 0 ? size : data.size());
    QByteArray out = id;
    if (major == 2) {
        out += static_cast<char>(stored >> 16);
        out += static_cast<char>(stored >> 8);
        out += static_cast<char>(stored);
        return out + data;
    }
    out += major == 4 ? Synchsafe32(stored) : BigEndian32(stored);
    out += '\0';
    out += static_cast<char>(formatFlags);
    return out + data;
}

QByteArray Id3TextFrame(int major, const QByteArray& id, const QString& text, int encoding)
{
    return Id3Frame(major, id, Id3TextData(encoding, text));
}

namespace {

QByteArray Terminated(int encoding, const QString& text)
{
    QByteArray out = Id3TextData(encoding, text).mid(1);
    out += (encoding == 1 || encoding == 2) ? QByteArray(2, '\0') : QByteArray(1, '\0');
    return out;
}

} // namespace

QByteArray Id3CommentData(int encoding, const QByteArray& language, const QString& description, const QString& text)
{
    QByteArray out(1, static_cast<char>(encoding));
    out += language;
    out += Terminated(encoding, description);
    out += Id3TextData(encoding, text).mid(1);
    return out;
}

QByteArray Id3ApicData(int encoding, const QByteArray& mime, std::uint8_t pictureType, const QString& description,
                       const QByteArray& picture)
{
    QByteArray out(1, static_cast<char>(encoding));
    out += mime;
    out += '\0';
    out += static_cast<char>(pictureType);
    out += Terminated(encoding, description);
    return out + picture;
}

QByteArray Id3PicData(const QByteArray& format, std::uint8_t pictureType, const QByteArray& picture)
{
    QByteArray out(1, '\0');
    out += format;
    out += static_cast<char>(pictureType);
    out += '\0'; // empty description
    return out + picture;
}

QByteArray Id3Tag(int major, const QByteArray& frames, std::uint8_t flags, int padding, std::int64_t tagSize)
{
    const auto size = static_cast<std::uint32_t>(tagSize >= 0 ? tagSize : frames.size() + padding);
    QByteArray out("ID3");
    out += static_cast<char>(major);
    out += '\0';
    out += static_cast<char>(flags);
    out += Synchsafe32(size);
    out += frames;
    out += QByteArray(padding, '\0');
    return out;
}

QByteArray Id3v1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                    const QByteArray& year, const QByteArray& comment, int track, std::uint8_t genre)
{
    const auto field = [](const QByteArray& text, int width) {
        QByteArray out = text.left(width);
        out += QByteArray(width - out.size(), '\0');
        return out;
    };
    QByteArray out("TAG");
    out += field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
    if (track >= 0) {
        out += field(comment, 28);
        out += '\0';
        out += static_cast<char>(track);
    } else {
        out += field(comment, 30);
    }
    out += static_cast<char>(genre);
    return out;
}

QByteArray FakeAudio(int size)
{
    QByteArray out(size, '\x55');
    for (int i = 0; i + 1 < size; i += 417) {
        out[i] = '\xFF';
        out[i + 1] = '\xFB';
    }
    return out;
}

QByteArray VorbisComments(const QByteArray& vendor, const ByteList& entries, std::int64_t count)
{
    QByteArray out = LittleEndian32(static_cast<std::uint32_t>(vendor.size())) + vendor;
    out += LittleEndian32(static_cast<std::uint32_t>(count >= 0 ? count : std::int64_t(entries.size())));
    for (const QByteArray& entry : entries)
        out += LittleEndian32(static_cast<std::uint32_t>(entry.size())) + entry;
    return out;
}

QByteArray FlacPictureData(std::uint32_t pictureType, const QByteArray& mime, const QByteArray& description,
                           const QByteArray& picture)
{
    QByteArray out = BigEndian32(pictureType);
    out += BigEndian32(static_cast<std::uint32_t>(mime.size())) + mime;
    out += BigEndian32(static_cast<std::uint32_t>(description.size())) + description;
    out += BigEndian32(2) + BigEndian32(2) + BigEndian32(24) + BigEndian32(0);
    out += BigEndian32(static_cast<std::uint32_t>(picture.size())) + picture;
    return out;
}

QByteArray FlacBlock(int type, const QByteArray& data, bool last, std::int64_t length)
{
    const auto stored = static_cast<std::uint32_t>(length >= 0 ? length : data.size());
    QByteArray out(1, static_cast<char>((last ? 0x80 : 0) | (type & 0x7F)));
    out += static_cast<char>(stored >> 16);
    out += static_cast<char>(stored >> 8);
    out += static_cast<char>(stored);
    return out + data;
}

QByteArray FlacFile(const ByteList& blocks, int audioSize)
{
    QByteArray out("fLaC");
    for (const QByteArray& block : blocks)
        out += block;
    QByteArray audio(audioSize, '\x33');
    if (audioSize >= 2) {
        audio[0] = '\xFF';
        audio[1] = '\xF8';
    }
    return out + audio;
}

QByteArray VorbisCommentPacket(const QByteArray& comments)
{
    return QByteArray("\x03vorbis", 7) + comments + QByteArray(1, '\x01');
}

QByteArray OpusTagsPacket(const QByteArray& comments)
{
    return QByteArray("OpusTags") + comments;
}

QByteArray TheoraCommentPacket(const QByteArray& comments)
{
    return QByteArray("\x81theora", 7) + comments;
}

QByteArray OggPage(const std::vector<std::uint8_t>& lacing, const QByteArray& body)
{
    QByteArray out("OggS");
    out += '\0';                 // version
    out += '\0';                 // header type
    out += QByteArray(8, '\0');  // granule position
    out += LittleEndian32(0x51); // serial number
    out += LittleEndian32(0);    // page sequence
    out += LittleEndian32(0);    // checksum: not verified by the reader
    out += static_cast<char>(lacing.size());
    for (std::uint8_t value : lacing)
        out += static_cast<char>(value);
    return out + body;
}

QByteArray OggPages(const ByteList& packets, int maxSegments)
{
    QByteArray out;
    for (const QByteArray& packet : packets) {
        // Lacing of the whole packet: 255 for every full 255 bytes, then the rest (0 included).
        std::vector<std::uint8_t> lacing(static_cast<std::size_t>(packet.size() / 255), 255);
        lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
        qsizetype offset = 0;
        for (std::size_t first = 0; first < lacing.size(); first += std::size_t(maxSegments)) {
            const std::size_t end = std::min(lacing.size(), first + std::size_t(maxSegments));
            std::vector<std::uint8_t> pageLacing(lacing.begin() + qsizetype(first), lacing.begin() + qsizetype(end));
            qsizetype bodySize = 0;
            for (std::uint8_t value : pageLacing)
                bodySize += value;
            out += OggPage(pageLacing, packet.mid(offset, bodySize));
            offset += bodySize;
        }
    }
    return out;
}

QByteArray ApeItem(const QByteArray& key, const QByteArray& value, std::uint32_t flags)
{
    QByteArray out = LittleEndian32(static_cast<std::uint32_t>(value.size())) + LittleEndian32(flags);
    out += key;
    out += '\0';
    return out + value;
}

QByteArray ApeCoverItem(const QByteArray& key, const QByteArray& picture)
{
    return ApeItem(key, QByteArray("cover.img") + QByteArray(1, '\0') + picture, 1u << 1);
}

QByteArray ApeTag(const ByteList& items, bool header, bool footer, std::uint32_t version, std::int64_t itemCount)
{
    const QByteArray body = Join(items);
    const auto count = static_cast<std::uint32_t>(itemCount >= 0 ? itemCount : std::int64_t(items.size()));
    const auto size = static_cast<std::uint32_t>(body.size() + 32);
    const auto part = [&](bool isHeader) {
        QByteArray out("APETAGEX");
        out += LittleEndian32(version) + LittleEndian32(size) + LittleEndian32(count);
        out += LittleEndian32((header ? 1u << 31 : 0) | (footer ? 0 : 1u << 30) | (isHeader ? 1u << 29 : 0));
        out += QByteArray(8, '\0');
        return out;
    };
    QByteArray out;
    if (header)
        out += part(true);
    out += body;
    if (footer)
        out += part(false);
    return out;
}

QByteArray Join(const ByteList& parts)
{
    QByteArray out;
    for (const QByteArray& part : parts)
        out += part;
    return out;
}

} // namespace testutil
