#pragma once

// Tells a file's format from its first bytes, whatever its name. Pure: no
// state, callable from any thread.

#include <cstdint>

#include "mediabase/FileFormatCode.h"

// Camera RAW containers, carried in bits 16 to 23 of IdentifyFileFormat's
// result together with the format code ffRAW. 4 and 9 are never given.
enum eRawSubtype : std::uint8_t
{
    rawNone = 0,
    rawCanonCR2 = 1,
    rawCanonCR3 = 2,
    rawCanonCRW = 3,
    rawSigmaX3F = 5,
    rawFujiRAF = 6,
    rawPanasonicRW2 = 7,
    rawMinoltaMRW = 8,
    rawOlympusIIRO = 10, // ORF, little-endian "IIRO"
    rawOlympusMMOR = 11, // ORF, big-endian "MMOR"
    rawOlympusIIRS = 12, // ORF, little-endian "IIRS"
};

// The FileFormatCode of the bytes in bits 0 to 15 (0 when no rule matches),
// and for ffRAW the eRawSubtype in bits 16 to 23; bits 24 to 31 are 0.
// data must hold size bytes (it may be null when size is 0); no byte beyond
// them is read, and at most the first 512 and the last 2 are looked at.
// checkEnd: a JPEG must then end with FF D9 and a PNG with 60 82 (the end of
// its IEND chunk), so that a truncated file is refused.
std::uint32_t IdentifyFileFormat(const void* data, std::uint64_t size, bool checkEnd);

// Without checkEnd the result depends on no byte past this many: a caller
// reading a file needs only its first kIdentifyHeadSize bytes.
constexpr std::uint64_t kIdentifyHeadSize = 512;

// The parts of IdentifyFileFormat's result.
inline std::uint16_t FormatCodeOf(std::uint32_t format) { return static_cast<std::uint16_t>(format & 0xFFFF); }
inline std::uint8_t RawSubtypeOf(std::uint32_t format) { return static_cast<std::uint8_t>((format >> 16) & 0xFF); }
