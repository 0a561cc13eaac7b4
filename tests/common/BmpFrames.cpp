#include "common/BmpFrames.h"

#include <cstring>

#include <QPainter>

namespace testutil {

void PutLittleEndian32(QByteArray& bytes, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLittleEndian16(QByteArray& bytes, int offset, std::uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

QByteArray BmpFrame(const QImage& picture, int bits)
{
    const QImage source = picture.convertToFormat(bits == 8    ? QImage::Format_Grayscale8
                                                  : bits == 32 ? QImage::Format_ARGB32
                                                               : QImage::Format_BGR888);
    const int width = source.width();
    const int height = source.height();
    const int pixelBytes = bits / 8;
    const int stride = (width * pixelBytes + 3) & ~3;
    const int palette = bits == 8 ? 1024 : 0;
    const int offset = 54 + palette;
    const int imageSize = stride * height;
    QByteArray bytes(offset + imageSize, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian32(bytes, 2, std::uint32_t(bytes.size()));
    PutLittleEndian32(bytes, 10, std::uint32_t(offset));
    PutLittleEndian32(bytes, 14, 40);
    PutLittleEndian32(bytes, 18, std::uint32_t(width));
    PutLittleEndian32(bytes, 22, std::uint32_t(height));
    PutLittleEndian16(bytes, 26, 1);
    PutLittleEndian16(bytes, 28, std::uint16_t(bits));
    PutLittleEndian32(bytes, 34, std::uint32_t(imageSize));
    for (int i = 0; i < palette / 4; ++i)
        for (int c = 0; c < 3; ++c)
            bytes[54 + 4 * i + c] = static_cast<char>(i);
    for (int y = 0; y < height; ++y)
        std::memcpy(bytes.data() + offset + std::size_t(height - 1 - y) * stride, source.constScanLine(y),
                    std::size_t(width) * pixelBytes);
    return bytes;
}

QImage BarredPicture(const QImage& content, int barRows, int barColumns)
{
    QImage frame(content.width() + 2 * barColumns, content.height() + 2 * barRows, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.drawImage(barColumns, barRows, content);
    return frame;
}

} // namespace testutil
