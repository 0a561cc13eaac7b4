#include "lib/Murmurhash3.h"

#include <bit>
#include <cstring>

#include "lib/FileHashWalk.h"

namespace {

inline std::uint64_t Read64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline std::uint64_t Fmix64(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

} // namespace

void MurmurHash3_x64_128(const void* key, std::int32_t length, std::uint32_t seed, std::uint64_t* out1,
                         std::uint64_t* out2)
{
    const auto* data = static_cast<const std::uint8_t*>(key);
    const std::int32_t nblocks = length / 16;
    std::uint64_t h1 = seed;
    std::uint64_t h2 = seed;
    constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL;
    constexpr std::uint64_t c2 = 0x4cf5ad432745937fULL;

    for (std::int32_t i = 0; i < nblocks; ++i) {
        std::uint64_t k1 = Read64(data + i * 16);
        std::uint64_t k2 = Read64(data + i * 16 + 8);
        k1 *= c1;
        k1 = std::rotl(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        h1 = std::rotl(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;
        k2 *= c2;
        k2 = std::rotl(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        h2 = std::rotl(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }

    const std::uint8_t* tail = data + nblocks * 16;
    std::uint64_t k1 = 0;
    std::uint64_t k2 = 0;
    switch (length & 15) {
    case 15: k2 ^= std::uint64_t(tail[14]) << 48; [[fallthrough]];
    case 14: k2 ^= std::uint64_t(tail[13]) << 40; [[fallthrough]];
    case 13: k2 ^= std::uint64_t(tail[12]) << 32; [[fallthrough]];
    case 12: k2 ^= std::uint64_t(tail[11]) << 24; [[fallthrough]];
    case 11: k2 ^= std::uint64_t(tail[10]) << 16; [[fallthrough]];
    case 10: k2 ^= std::uint64_t(tail[9]) << 8; [[fallthrough]];
    case 9:
        k2 ^= std::uint64_t(tail[8]);
        k2 *= c2;
        k2 = std::rotl(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        [[fallthrough]];
    case 8: k1 ^= std::uint64_t(tail[7]) << 56; [[fallthrough]];
    case 7: k1 ^= std::uint64_t(tail[6]) << 48; [[fallthrough]];
    case 6: k1 ^= std::uint64_t(tail[5]) << 40; [[fallthrough]];
    case 5: k1 ^= std::uint64_t(tail[4]) << 32; [[fallthrough]];
    case 4: k1 ^= std::uint64_t(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= std::uint64_t(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= std::uint64_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k1 ^= std::uint64_t(tail[0]);
        k1 *= c1;
        k1 = std::rotl(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        break;
    default:
        break;
    }

    h1 ^= static_cast<std::uint64_t>(length);
    h2 ^= static_cast<std::uint64_t>(length);
    h1 += h2;
    h2 += h1;
    h1 = Fmix64(h1);
    h2 = Fmix64(h2);
    h1 += h2;
    h2 += h1;
    *out1 = h1;
    *out2 = h2;
}

TMurmurHash3File::TMurmurHash3File(std::uint32_t chunk)
    : chunkSize(chunk)
{
}

void TMurmurHash3File::Open(const QString& fileName, std::uint64_t maximumSize)
{
    TMemoryMappedFile::Open(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ,
                            maximumSize, 16);
    UseReadWindows(true);
}

void TMurmurHash3File::SetCoverage(int percent)
{
    CheckHashCoverage(QStringLiteral("Murmurhash3.cpp"), percent);
    coverage = percent;
}

sHash128 TMurmurHash3File::Hash(std::uint64_t startOffset, const sHash128* startValue,
                                const std::atomic<bool>* stopFlag)
{
    sHash128 value;
    if (startValue != nullptr)
        value = *startValue;
    WalkFileBlocks(*this, startOffset, chunkSize, coverage, cancel, stopFlag,
                   [&](const std::uint8_t* data, std::uint64_t size, std::uint64_t offset) {
                       std::uint64_t h1;
                       std::uint64_t h2;
                       MurmurHash3_x64_128(data, static_cast<std::int32_t>(size), 0, &h1, &h2);
                       // Key the block by its place in the file (a bijective mix,
                       // so distinct offsets never map equal blocks to equal keys).
                       const std::uint64_t place = Fmix64(offset + 0x9E3779B97F4A7C15ULL);
                       value.h1 ^= Fmix64(h1 ^ place);
                       value.h2 ^= Fmix64(h2 + place);
                   });
    return value;
}
