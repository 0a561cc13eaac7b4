#include "common/JpegSegments.h"

namespace testutil {

namespace {

QByteArray BigEndian16(std::uint32_t value)
{
    QByteArray out(2, '\0');
    out[0] = static_cast<char>((value >> 8) & 0xFF);
    out[1] = static_cast<char>(value & 0xFF);
    return out;
}

} // namespace

QByteArray JpegSoi()
{
    return QByteArray("\xFF\xD8", 2);
}

QByteArray JpegSegment(std::uint8_t code, const QByteArray& payload, std::int64_t length)
{
    const std::int64_t stored = length >= 0 ? length : payload.size() + 2;
    QByteArray out;
    out += '\xFF';
    out += static_cast<char>(code);
    out += BigEndian16(static_cast<std::uint32_t>(stored));
    out += payload;
    return out;
}

QByteArray JpegFrame(std::uint8_t code, int precision, int height, int width, int components)
{
    QByteArray payload;
    payload += static_cast<char>(precision);
    payload += BigEndian16(static_cast<std::uint32_t>(height));
    payload += BigEndian16(static_cast<std::uint32_t>(width));
    payload += static_cast<char>(components);
    for (int i = 0; i < components; ++i) {
        payload += static_cast<char>(i + 1);                 // component id
        payload += static_cast<char>(i == 0 ? 0x22 : 0x11); // sampling factors
        payload += static_cast<char>(i == 0 ? 0 : 1);       // quantisation table
    }
    return JpegSegment(code, payload);
}

QByteArray JpegExifApp1(const QByteArray& tiff)
{
    return JpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

QByteArray JpegXmpApp1()
{
    return JpegSegment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                                 QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
}

QByteArray JpegJfifApp0()
{
    return JpegSegment(0xE0, QByteArray("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));
}

QByteArray JpegScan()
{
    const QByteArray header("\x01\x01\x00\x00\x3F\x00", 6);
    return JpegSegment(0xDA, header) + QByteArray("\x12\x34\xFF\x00\x56", 5) + QByteArray("\xFF\xD9", 2);
}

QByteArray JpegStream(const std::vector<QByteArray>& segments)
{
    QByteArray out = JpegSoi();
    for (const QByteArray& segment : segments)
        out += segment;
    return out + JpegScan();
}

} // namespace testutil
