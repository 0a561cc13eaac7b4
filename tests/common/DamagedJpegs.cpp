#include "common/DamagedJpegs.h"

#include <QBuffer>
#include <QImage>

#include "common/JpegSegments.h"
#include "common/TiffBuilder.h"

namespace testutil {

QByteArray SmallExifJpeg()
{
    QImage picture(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) * 3));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);

    TTiffBuilder tiff(true);
    const int ifd0 = tiff.AddIfd();
    const int exif = tiff.AddIfd();
    tiff.AddAscii(ifd0, 271, "Maker");
    tiff.AddAscii(ifd0, 272, "Model X");
    tiff.AddShorts(ifd0, 274, {6});
    tiff.AddPointer(ifd0, 34665, {exif});
    tiff.AddAscii(exif, 36867, "2021:07:14 18:05:09");
    // Right after the start of image, where cameras put it.
    return encoded.left(2) + JpegExifApp1(tiff.Build()) + encoded.mid(2);
}

std::vector<std::pair<const char*, QByteArray>> DamagedExifJpegs(const QByteArray& jpeg)
{
    // The first APP1 among the segments before the scan.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF && quint8(jpeg[at + 1]) != 0xE1 &&
           quint8(jpeg[at + 1]) != 0xDA)
        at += 2 + ((quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]));
    if (at + 4 > jpeg.size() || quint8(jpeg[at + 1]) != 0xE1)
        return {};
    const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
    const auto withLength = [&](int value) {
        QByteArray bytes = jpeg;
        bytes[at + 2] = char(value >> 8);
        bytes[at + 3] = char(value & 0xFF);
        return bytes;
    };
    return {
        {"cut in the EXIF", jpeg.left(at + 4 + length / 2)},
        {"cut after APP1", jpeg.left(at + 2 + length)},
        {"APP1 length too long", withLength(length + 300)},
        {"APP1 length too short", withLength(length / 3)},
    };
}

} // namespace testutil
