#pragma once

// Byte strings (zero bytes allowed, no character conversion) packed into zlib
// streams and searched for patterns, and the orientation of a picture.

#include <cstdint>

#include <QByteArray>
#include <QString>

// A complete zlib stream (RFC 1950) of the bytes, also for no bytes. Level 0
// stores, 1 is the fastest, 2 zlib's default, 3 the best compression; any
// other level is taken as 2.
QByteArray ZCompressStr(const QByteArray& bytes, std::int32_t level);

// Every byte of the stream inflated; bytes after its end are ignored. Throws
// EZDecompressionError for input that is not a complete, valid zlib stream
// (a bad header or checksum, damaged data, a stream cut short), and, when
// maxBytes is 0 or more, for a stream that inflates to more than maxBytes (so
// a few bytes from outside cannot claim gigabytes).
QByteArray ZDecompressStr(const QByteArray& stream, qsizetype maxBytes = -1);

// Index of the first occurrence of the pattern in the buffer, or -1; an empty
// pattern is found at 0. A negative length finds nothing.
std::int32_t FindBytes(const void* buffer, std::int32_t bufferLength, const void* pattern,
                       std::int32_t patternLength);

// Orientation codes.
constexpr std::int32_t kOrientationUndefined = -1;
constexpr std::int32_t kOrientationPortrait = 0;
constexpr std::int32_t kOrientationLandscape = 1;
constexpr std::int32_t kOrientationSquare = 2;

// As displayed: EXIF orientations 1 to 4 keep width and height, all others
// exchange them. Undefined when a size or the orientation is 0.
std::int32_t GetOrientation(std::int32_t width, std::int32_t height, std::int32_t exifOrientation);

// "Undefined", "Portrait", "Landscape", "Square", else "Unexpected value!!!".
QString OrientationToStr(std::int32_t orientation);
