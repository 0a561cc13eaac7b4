#include "mediabase/ImageHeaders.h"

#include <cstdlib>

namespace {

std::uint16_t Le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint32_t Be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

} // namespace

bool ReadBmpHeader(const std::uint8_t* bytes, std::uint64_t available, std::uint64_t fileSize, sBmpHeader& header)
{
    if (bytes == nullptr || available < kBmpHeaderBytes || fileSize < kBmpHeaderBytes)
        return false;
    const std::uint32_t sizeLow = std::uint32_t(fileSize & 0xFFFFFFFFu);
    const std::uint32_t headerSize = Le32(bytes + 2);
    if (sizeLow != 0 && headerSize != sizeLow)
        return false;
    if (Le16(bytes) != 0x4D42 || Le16(bytes + 26) != 1 || Le32(bytes + 34) > headerSize)
        return false;
    const std::uint16_t bitCount = Le16(bytes + 28);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    const auto compression = std::int32_t(Le32(bytes + 30));
    if (compression >= 14)
        return false;
    header.Width = std::int32_t(Le32(bytes + 18));
    header.Height = std::int32_t(Le32(bytes + 22));
    header.BitCount = bitCount;
    header.Compression = compression;
    return true;
}

bool BmpRowsFit(const std::uint8_t* bytes, std::uint64_t available, std::uint64_t fileSize)
{
    if (bytes == nullptr || available < kBmpHeaderBytes || Le16(bytes) != 0x4D42 || Le32(bytes + 14) < 40)
        return true;
    const std::uint32_t compression = Le32(bytes + 30);
    if (compression != 0 && compression != 3)
        return true;
    const std::uint64_t offset = Le32(bytes + 10);
    const auto width = std::uint64_t(std::abs(std::int64_t(std::int32_t(Le32(bytes + 18)))));
    const auto height = std::uint64_t(std::abs(std::int64_t(std::int32_t(Le32(bytes + 22)))));
    const std::uint64_t stride = (width * Le16(bytes + 28) + 31) / 32 * 4;
    if (offset > fileSize)
        return false;
    return stride == 0 || height <= (fileSize - offset) / stride;
}

bool ReadPngHeader(const std::uint8_t* bytes, std::uint64_t available, sPngHeader& header)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes == nullptr || available < kPngHeaderBytes)
        return false;
    for (int i = 0; i < 8; ++i)
        if (bytes[i] != kSignature[i])
            return false;
    if (Be32(bytes + 8) != 13 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
        return false;
    header.Width = Be32(bytes + 16);
    header.Height = Be32(bytes + 20);
    header.BitDepth = bytes[24];
    header.ColourType = bytes[25];
    return true;
}

std::uint8_t PngBitsPerPixel(const sPngHeader& header)
{
    switch (header.ColourType) {
    case 0:
    case 3:
        return header.BitDepth;
    case 2:
        return std::uint8_t(3 * header.BitDepth);
    case 4:
        return std::uint8_t(2 * header.BitDepth);
    case 6:
        return std::uint8_t(4 * header.BitDepth);
    default:
        return 0;
    }
}
