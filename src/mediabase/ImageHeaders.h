#pragma once

// The headers of two picture formats read straight from their bytes, every
// field bounds-checked: a Windows BMP's file header with its
// BITMAPINFOHEADER, and a PNG's IHDR chunk.

#include <cstdint>

// The bytes of a BMP's file header (14) and BITMAPINFOHEADER (40).
constexpr std::uint32_t kBmpHeaderBytes = 54;

// What a BMP's headers say of its picture.
struct sBmpHeader
{
    std::int32_t Width = 0;  // as stored
    std::int32_t Height = 0; // as stored; negative for rows stored top-down
    std::uint16_t BitCount = 0;
    std::int32_t Compression = 0;
};

// Whether the first available bytes of a file of fileSize bytes are a BMP's
// headers: all 54 of them present, "BM", the header's file size equal to
// the low 32 bits of fileSize (unless those are 0: a file of a multiple of
// 4 GiB), one plane, an image size not above the header's file size, a bit
// count of 1, 4, 8, 16, 24 or 32 and a compression below 14. header receives
// the fields when true.
bool ReadBmpHeader(const std::uint8_t* bytes, std::uint64_t available, std::uint64_t fileSize, sBmpHeader& header);

// Whether a BMP file of fileSize bytes holds every row of uncompressed
// pixels its headers promise (from the pixel offset, rows padded to 4
// bytes). Bytes that are no BMP with a BITMAPINFOHEADER, and compressed
// pictures, whose length the headers do not fix, pass.
bool BmpRowsFit(const std::uint8_t* bytes, std::uint64_t available, std::uint64_t fileSize);

// The bytes a PNG's signature and IHDR chunk take up to its colour type.
constexpr std::uint32_t kPngHeaderBytes = 26;

// What a PNG's IHDR chunk says.
struct sPngHeader
{
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t BitDepth = 0;  // bits per sample: 1, 2, 4, 8 or 16
    std::uint8_t ColourType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha
};

// Whether the bytes begin with the PNG signature and an IHDR chunk of 13
// bytes; header receives its fields when true.
bool ReadPngHeader(const std::uint8_t* bytes, std::uint64_t available, sPngHeader& header);

// The bits per pixel of a PNG of this header: the bit depth for grey and
// palette pictures, three times it for RGB, twice for grey with alpha, four
// times for RGB with alpha; 0 for any other colour type. Formed in 8 bits.
std::uint8_t PngBitsPerPixel(const sPngHeader& header);
