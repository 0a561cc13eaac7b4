#pragma once

// Builders of JPEG marker segments for the tests and the fuzzing seeds: the
// start of image, segments with their lengths, frame headers, an APP1 around
// a TIFF block and a start of scan. Every builder writes what it is told,
// lengths included, so a test can also build damaged streams on purpose.

#include <cstdint>
#include <vector>

#include <QByteArray>

namespace testutil {

// FF D8.
QByteArray JpegSoi();
// FF, code, the 16-bit big-endian length, the payload. The length counts
// itself and the payload unless length is given (only its low 16 bits are
// written).
QByteArray JpegSegment(std::uint8_t code, const QByteArray& payload, std::int64_t length = -1);
// A frame header: code 0xC0 (baseline) or 0xC2 (progressive); precision,
// height, width, the component count, then 3 bytes for each component.
QByteArray JpegFrame(std::uint8_t code, int precision, int height, int width, int components);
// APP1 with "Exif" 00 00 and the TIFF block: the TIFF block starts 10 bytes
// after the segment's FF.
QByteArray JpegExifApp1(const QByteArray& tiff);
// APP1 of XMP, the other common kind.
QByteArray JpegXmpApp1();
// APP0 of JFIF.
QByteArray JpegJfifApp0();
// A start of scan of one component, some entropy-coded bytes and FF D9.
QByteArray JpegScan();
// SOI, the segments in order, then JpegScan.
QByteArray JpegStream(const std::vector<QByteArray>& segments);

} // namespace testutil
