#pragma once

// Small helpers the subsystems share: a three-state criterion value, the head
// of a text file, a version pair, bits per pixel of the pixel formats, the
// current time and a duration as FILETIME counts, a text of repeated
// characters. No state; safe on any thread.

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "platform/PixelFormats.h"

// 0 when the switch is off; 1 when on; 255 (-1 as signed) when on and inverse.
std::uint8_t MakeTriState(bool on, bool inverse);

// The first n bytes of the file (fewer when it is shorter) as a text: UTF-16
// units when they begin with FF FE (the byte-order mark stays as the first
// character, an odd last byte is dropped), else the bytes in the system's
// 8-bit encoding. Opens the file read-only for itself alone; a file that
// cannot be opened raises EFOpenError.
QString ReadFileHeadText(const QString& path, int n);

struct TMajorMinor
{
    std::int32_t major;
    std::int32_t minor;
};

// "major.minor" in decimal: "4.027" gives 4 and 27; a text without a point
// gives 0 and 0. A part that is not a decimal integer (an empty one
// included) raises EConvertError "'<part>' is not a valid integer
// value". At most 999 characters after the point are read.
TMajorMinor ParseMajorMinor(const QByteArray& text);

// pf1bit 1 ... pf32bit 32; pfDevice, pfCustom and any other value 0.
int PixelFormatToBits(TPixelFormat format);
// jf24Bit 24, jf8Bit 8, any other value 0.
int JpegPixelFormatToBits(TJPEGPixelFormat format);

// The current time as 100-ns intervals since 1601-01-01: UTC, or the local
// time read as if it were UTC.
std::uint64_t NowAsFileTime(bool utc);
// seconds x 10,000,000.
std::int64_t SecondsToFileTimeTicks(std::int64_t seconds);

// n copies of the character; empty for n < 1.
QString RepeatChar(QChar c, int n);
