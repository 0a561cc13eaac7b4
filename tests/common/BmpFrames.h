#pragma once

// BMP file images in memory as the decoder hands video frames to the frame
// hash (FFmpeg's BMP encoder writes them so): the 14-byte file header, a
// 40-byte BITMAPINFOHEADER whose image size field is height x stride, for 8
// bits a grey palette of 256 entries, then the rows bottom-up, each padded
// to a multiple of 4 bytes. Fields sit at these offsets (little-endian):
//   2 file size, 10 pixel offset, 18 width, 22 height, 26 planes,
//   28 bit count, 30 compression, 34 image size.

#include <cstdint>

#include <QByteArray>
#include <QImage>

namespace testutil {

// bits 24: pixels B, G, R; 32: B, G, R, A; 8: the grey level of each pixel
// (a Grayscale8 picture's own bytes).
QByteArray BmpFrame(const QImage& picture, int bits);

// The content framed by black bars: barRows rows at the top and at the
// bottom, barColumns columns at the left and at the right.
QImage BarredPicture(const QImage& content, int barRows, int barColumns);

void PutLittleEndian32(QByteArray& bytes, int offset, std::uint32_t value);
void PutLittleEndian16(QByteArray& bytes, int offset, std::uint16_t value);

} // namespace testutil
