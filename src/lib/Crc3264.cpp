#include "lib/Crc3264.h"

#include <array>
#include <bit>
#include <cstring>

#include <zlib.h>

#include "lib/FileHashWalk.h"

namespace {

constexpr std::uint64_t kCrc64Poly = 0x95AC9329AC4BC9B5ULL;

// Eight tables: table 0 is the classic byte table; table k advances a byte by
// k further bytes of zeros, so eight bytes are folded in one step.
constexpr std::array<std::array<std::uint64_t, 256>, 8> MakeCrc64Tables()
{
    std::array<std::array<std::uint64_t, 256>, 8> t{};
    for (std::uint64_t n = 0; n < 256; ++n) {
        std::uint64_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? (c >> 1) ^ kCrc64Poly : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t n = 0; n < 256; ++n)
        for (std::size_t k = 1; k < 8; ++k)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr auto kCrc64Tables = MakeCrc64Tables();

} // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    // zlib inverts at the start and the end of each call, as each block does.
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

std::uint64_t Crc64Update(std::uint64_t crc, const void* data, std::size_t length)
{
    auto p = static_cast<const std::uint8_t*>(data);
    const auto& t = kCrc64Tables;
    while (length >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        crc ^= word;
        crc = t[7][crc & 0xFF] ^ t[6][(crc >> 8) & 0xFF] ^ t[5][(crc >> 16) & 0xFF] ^ t[4][(crc >> 24) & 0xFF]
            ^ t[3][(crc >> 32) & 0xFF] ^ t[2][(crc >> 40) & 0xFF] ^ t[1][(crc >> 48) & 0xFF] ^ t[0][crc >> 56];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

TCrc3264File::TCrc3264File(std::uint32_t chunk, bool useCrc32)
    : chunkSize(chunk)
    , crc32(useCrc32)
{
}

void TCrc3264File::Open(const QString& fileName, std::uint64_t maximumSize)
{
    TMemoryMappedFile::Open(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ,
                            maximumSize, 16);
    UseReadWindows(true);
}

void TCrc3264File::SetCoverage(int percent)
{
    CheckHashCoverage(QStringLiteral("Crc3264.cpp"), percent);
    coverage = percent;
}

std::uint64_t TCrc3264File::Hash(std::uint64_t startOffset, std::uint64_t startValue,
                                 const std::atomic<bool>* stopFlag)
{
    std::uint64_t value = startValue;
    if (crc32) {
        bool hashed = false;
        auto crc = static_cast<std::uint32_t>(startValue);
        WalkFileBlocks(*this, startOffset, chunkSize, coverage, cancel, stopFlag,
                       [&](const std::uint8_t* data, std::uint64_t size, std::uint64_t) {
                           crc = Crc32Update(crc, data, size);
                           hashed = true;
                       });
        if (hashed)
            value = crc;
    } else {
        WalkFileBlocks(*this, startOffset, chunkSize, coverage, cancel, stopFlag,
                       [&](const std::uint8_t* data, std::uint64_t size, std::uint64_t) {
                           value = Crc64Update(value, data, size);
                       });
    }
    return value;
}
