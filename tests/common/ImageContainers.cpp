#include "common/ImageContainers.h"

#include <QtEndian>

#include "common/JpegSegments.h"

namespace testutil {

QByteArray BE16Bytes(std::uint32_t value)
{
    QByteArray out(2, '\0');
    qToBigEndian(static_cast<std::uint16_t>(value), out.data());
    return out;
}

QByteArray BE32Bytes(std::uint32_t value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray PsdResource(std::uint16_t id, const QByteArray& name, const QByteArray& data, std::int64_t size,
                       const QByteArray& signature)
{
    QByteArray out = signature + BE16Bytes(id);
    out += static_cast<char>(name.size());
    out += name;
    if ((1 + name.size()) % 2 != 0)
        out += '\0';
    out += BE32Bytes(static_cast<std::uint32_t>(size >= 0 ? size : data.size()));
    out += data;
    if (data.size() % 2 != 0)
        out += '\0';
    return out;
}

QByteArray PsdFile(const QByteArray& resources, std::uint32_t rows, std::uint32_t columns, std::uint16_t depth,
                   std::uint16_t version, const QByteArray& colourData, std::int64_t resourcesLength)
{
    QByteArray out = QByteArrayLiteral("8BPS") + BE16Bytes(version) + QByteArray(6, '\0') + BE16Bytes(3) +
                     BE32Bytes(rows) + BE32Bytes(columns) + BE16Bytes(depth) + BE16Bytes(3);
    out += BE32Bytes(static_cast<std::uint32_t>(colourData.size())) + colourData;
    out += BE32Bytes(static_cast<std::uint32_t>(resourcesLength >= 0 ? resourcesLength : resources.size()));
    out += resources;
    out += BE32Bytes(0);                      // layer and mask section
    out += BE16Bytes(0) + QByteArray(64, '\x40'); // raw image data
    return out;
}

QByteArray IsoBox(const QByteArray& type, const QByteArray& payload, std::int64_t size)
{
    return BE32Bytes(static_cast<std::uint32_t>(size >= 0 ? size : 8 + payload.size())) + type + payload;
}

QByteArray Cr3Ftyp()
{
    return IsoBox("ftyp", QByteArrayLiteral("crx ") + BE32Bytes(1) + QByteArrayLiteral("crx isom"));
}

QByteArray Cr3Thmb(const QByteArray& jpeg, std::int64_t jpegSize)
{
    return IsoBox("THMB", BE32Bytes(0) + BE16Bytes(160) + BE16Bytes(120) +
                              BE32Bytes(static_cast<std::uint32_t>(jpegSize >= 0 ? jpegSize : jpeg.size())) +
                              BE32Bytes(0) + jpeg);
}

QByteArray Cr3File(const QByteArray& boxes)
{
    return Cr3Ftyp() + IsoBox("moov", boxes) + IsoBox("mdat", QByteArray(256, '\x11'));
}

QByteArray Cr2Tail()
{
    return QByteArrayLiteral("CR\x02\x00") + QByteArray(4, '\0');
}

QByteArray ExifRawFile(eExifRaw kind, const QByteArray& app1, const QByteArray& before)
{
    QByteArray head;
    switch (kind) {
    case eExifRaw::X3F:
        head = QByteArrayLiteral("FOVb") + QByteArray(36, '\x01');
        break;
    case eExifRaw::RAF:
        head = QByteArrayLiteral("FUJIFILMCCD-RAW 0201FF383501") + QByteArray(120, '\x02');
        break;
    case eExifRaw::RW2:
        head = QByteArray("IIU\x00\x08\x00\x00\x00", 8) + QByteArray(24, '\x03');
        break;
    }
    return head + before + JpegSoi() + app1 + JpegFrame(0xC0, 8, 120, 160, 3) + JpegScan() +
           QByteArray(512, '\x04');
}

QByteArray MrwFile(const QByteArray& tiff, std::int64_t ttwLength)
{
    const QByteArray prd = QByteArray("\x00PRD", 4) + BE32Bytes(24) + QByteArray(24, '\x05');
    const QByteArray ttw = QByteArray("\x00TTW", 4) +
                           BE32Bytes(static_cast<std::uint32_t>(ttwLength >= 0 ? ttwLength : tiff.size())) + tiff;
    return QByteArray("\x00MRM", 4) + BE32Bytes(static_cast<std::uint32_t>(prd.size() + ttw.size())) + prd + ttw +
           QByteArray(256, '\x06');
}

} // namespace testutil
