// The keywords of a picture, as the desktop's photo tools write them: the
// XMP packet's dc:subject, the IPTC Keywords, or the keywords Windows keeps
// in the EXIF block (XPKeywords), the first of the three that names any.

#include <cstring>

#include <QXmlStreamReader>

#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "platform/AnsiCodePage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

using namespace metadataimage;

namespace {

// Far above what a picture's metadata holds; a larger block is not read.
constexpr std::uint64_t kMaxXmpBytes = 4u << 20;
constexpr std::uint64_t kMaxIptcBytes = 1u << 20;
constexpr std::uint64_t kMaxXpBytes = 64u << 10;

const QString kDublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

void AppendKeyword(QStringList& keywords, const QString& text)
{
    const QString keyword = text.trimmed();
    if (!keyword.isEmpty())
        keywords.append(keyword);
}

// The IPTC text of a dataset.
QString IptcText(QByteArrayView bytes, bool utf8)
{
    QString text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 come back otherwise.
    if (utf8 || text.toUtf8() == bytes)
        return text;
    return AnsiToString(bytes.data(), std::size_t(bytes.size()));
}

// The bytes of a block of the holder's file, read when they lie in what the
// holder has at hand; empty when there is none, or it is too large.
QByteArrayView BlockBytes(TImageFile* source, const std::uint8_t* data, std::uint64_t size, std::uint64_t limit)
{
    if (data == nullptr || size == 0 || size > limit)
        return {};
    NeedBytes(source, data, size);
    return QByteArrayView(data, qsizetype(size));
}

QByteArrayView TagBytes(const TExifData* record, std::uint16_t tag, std::uint64_t limit)
{
    if (record == nullptr || record->TiffData == nullptr)
        return {};
    const auto found = record->TagBlocks.find(tag);
    if (found == record->TagBlocks.end())
        return {};
    return BlockBytes(record->Source, record->TiffData + found->second.Offset, found->second.Size, limit);
}

} // namespace

QStringList XmpSubjects(QByteArrayView packet)
{
    QStringList keywords;
    QXmlStreamReader xml(packet.toByteArray());
    int depth = 0;
    int subjectDepth = 0; // the depth of dc:subject while inside it
    bool inItem = false;
    QString item;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (subjectDepth == 0) {
                if (xml.namespaceUri() == kDublinCore && xml.name() == u"subject")
                    subjectDepth = depth;
            } else if (!inItem && xml.namespaceUri() == kRdf && xml.name() == u"li") {
                inItem = true;
                item.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (inItem)
                item += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (inItem && xml.namespaceUri() == kRdf && xml.name() == u"li") {
                AppendKeyword(keywords, item);
                inItem = false;
            }
            // One subject a packet: its end is the end of the list.
            if (depth == subjectDepth)
                return keywords;
            --depth;
            break;
        default:
            break;
        }
    }
    // A damaged packet keeps the keywords read before the damage.
    return keywords;
}

QStringList IptcKeywords(QByteArrayView records)
{
    const auto* r = reinterpret_cast<const std::uint8_t*>(records.data());
    const std::uint64_t size = std::uint64_t(records.size());
    bool utf8 = false;
    std::vector<QByteArrayView> found;
    std::uint64_t at = 0;
    // A dataset: tag 1C, record, dataset, a 16-bit length or, with its high
    // bit set, the count of the length bytes that follow. Anything else ends
    // the records (writers pad with zeros).
    while (InBlock(size, at, 5) && r[at] == 0x1C) {
        const std::uint8_t record = r[at + 1];
        const std::uint8_t dataset = r[at + 2];
        std::uint64_t length = BE16(r + at + 3);
        at += 5;
        if (length & 0x8000) {
            const std::uint64_t lengthBytes = length & 0x7FFF;
            if (lengthBytes == 0 || lengthBytes > 4 || !InBlock(size, at, lengthBytes))
                break;
            length = 0;
            for (std::uint64_t i = 0; i < lengthBytes; ++i)
                length = (length << 8) | r[at + i];
            at += lengthBytes;
        }
        if (!InBlock(size, at, length))
            break;
        const QByteArrayView value = records.sliced(qsizetype(at), qsizetype(length));
        if (record == 1 && dataset == 90) // coded character set
            utf8 = value == QByteArrayView("\x1B%G");
        else if (record == 2 && dataset == 25) // keywords
            found.push_back(value);
        at += length;
    }
    QStringList keywords;
    for (const QByteArrayView& value : found)
        AppendKeyword(keywords, IptcText(value, utf8));
    return keywords;
}

QByteArrayView PhotoshopIptc(QByteArrayView resources)
{
    const auto* r = reinterpret_cast<const std::uint8_t*>(resources.data());
    const std::uint64_t size = std::uint64_t(resources.size());
    // A resource: "8BIM", its id, its name (a length byte and the name,
    // padded to an even count), its data's length and the data, padded to an
    // even count.
    std::uint64_t at = 0;
    while (InBlock(size, at, 7) && std::memcmp(r + at, "8BIM", 4) == 0) {
        const std::uint16_t id = BE16(r + at + 4);
        std::uint64_t nameBytes = 1 + std::uint64_t(r[at + 6]);
        nameBytes += nameBytes & 1;
        const std::uint64_t lengthAt = at + 6 + nameBytes;
        if (!InBlock(size, lengthAt, 4))
            break;
        const std::uint64_t length = BE32(r + lengthAt);
        const std::uint64_t data = lengthAt + 4;
        if (!InBlock(size, data, length))
            break;
        if (id == 0x0404)
            return resources.sliced(qsizetype(data), qsizetype(length));
        at = data + length + (length & 1);
    }
    return {};
}

QStringList XpKeywords(QByteArrayView utf16)
{
    QString text;
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf16.data());
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2) {
        const char16_t unit = char16_t(p[i] | (p[i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    QStringList keywords;
    for (const QString& keyword : text.split(u';'))
        AppendKeyword(keywords, keyword);
    return keywords;
}

QStringList GetImageKeywords(const TExif& holder)
{
    const TExifData* record = holder.ExifData.get();
    TImageFile* file = holder.SourceOf(holder.View, holder.ViewSize);
    // Each block is read only when the ones before it named no keyword.
    const auto xmp = [&] {
        const QByteArrayView packet = BlockBytes(file, holder.XmpPacket, holder.XmpSize, kMaxXmpBytes);
        return packet.isEmpty() ? TagBytes(record, kTagXmp, kMaxXmpBytes) : packet;
    };
    const auto iptc = [&] {
        const QByteArrayView records =
            PhotoshopIptc(BlockBytes(file, holder.PhotoshopResources, holder.PhotoshopSize, kMaxIptcBytes));
        return records.isEmpty() ? TagBytes(record, kTagIptc, kMaxIptcBytes) : records;
    };
    try {
        QStringList keywords = XmpSubjects(xmp());
        if (keywords.isEmpty())
            keywords = IptcKeywords(iptc());
        if (keywords.isEmpty())
            keywords = XpKeywords(TagBytes(record, kTagXpKeywords, kMaxXpBytes));
        return keywords;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const sWiderWindowNeeded&) {
        // A block past the bytes the holder walked: none here.
    }
    return {};
}
