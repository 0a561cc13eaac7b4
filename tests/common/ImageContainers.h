#pragma once

// Builders of the image containers around TIFF blocks, for the tests and the
// fuzzing seeds: Photoshop documents with their image resources, and the
// camera RAW containers that carry a signature of their own (CR2, CR3, X3F,
// RAF, RW2, MRW; ORF is a TIFF block built with its magic). Every builder
// writes what it is told, lengths included, so a test can also build damaged
// files on purpose.

#include <cstdint>

#include <QByteArray>

namespace testutil {

// Big-endian numbers, as every container here stores them.
QByteArray BE16Bytes(std::uint32_t value);
QByteArray BE32Bytes(std::uint32_t value);

// ---- Photoshop --------------------------------------------------------------

// An image-resource block: the signature, the identifier, the name (a length
// byte, its characters, a zero byte when that makes the size odd), the data
// size (or size when given) and the data, padded to an even size.
QByteArray PsdResource(std::uint16_t id, const QByteArray& name, const QByteArray& data,
                       std::int64_t size = -1, const QByteArray& signature = QByteArrayLiteral("8BIM"));
// A document: the 26-byte header, the colour-mode data with its length, the
// resource section with its length (or resourcesLength when given), then an
// empty layer section and a few bytes of image data.
QByteArray PsdFile(const QByteArray& resources, std::uint32_t rows = 480, std::uint32_t columns = 640,
                   std::uint16_t depth = 8, std::uint16_t version = 1, const QByteArray& colourData = QByteArray(),
                   std::int64_t resourcesLength = -1);

// ---- Camera RAW containers ------------------------------------------------

// An ISO box: its 32-bit size (or size when given), type and payload.
QByteArray IsoBox(const QByteArray& type, const QByteArray& payload, std::int64_t size = -1);
// The ftyp box that makes a file a CR3.
QByteArray Cr3Ftyp();
// A THMB box: version and flags, width, height, the JPEG's size (or
// jpegSize when given), 4 reserved bytes, the JPEG: it starts 20 bytes
// after the tag, its size stands 12 bytes after it.
QByteArray Cr3Thmb(const QByteArray& jpeg, std::int64_t jpegSize = -1);
// ftyp, a moov box holding the boxes (CMT1, THMB, ...), then some media data.
QByteArray Cr3File(const QByteArray& boxes);

// A CR2: a little-endian TIFF block whose first directory stands at 16,
// after "CR" 02 00 and a 4-byte offset; the builder sets its start.
QByteArray Cr2Tail();

// A RAW file with its EXIF block in an APP1 segment near its start, as X3F,
// RAF and RW2 have it: the container's signature and header, then before
// (bytes placed before the SOI, for instance a decoy "Exif"), then a JPEG
// stream from SOI whose first segment is app1 (JpegExifApp1, or anything).
enum class eExifRaw { X3F, RAF, RW2 };
QByteArray ExifRawFile(eExifRaw kind, const QByteArray& app1, const QByteArray& before = QByteArray());

// An MRW: "\0MRM", a PRD block, then the TTW block around the TIFF block
// (its length given as ttwLength when set).
QByteArray MrwFile(const QByteArray& tiff, std::int64_t ttwLength = -1);

} // namespace testutil
