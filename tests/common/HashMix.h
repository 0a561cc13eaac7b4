#pragma once

// Well-spread synthetic 32-bit hashes for fixtures and benchmarks: the low
// half of MurmurHash3 over a counter's eight bytes.

#include <cstdint>

#include "lib/Murmurhash3.h"

inline std::uint32_t HashMix32(std::uint64_t x)
{
    std::uint64_t h1 = 0;
    std::uint64_t h2 = 0;
    MurmurHash3_x64_128(&x, 8, 0, &h1, &h2);
    return std::uint32_t(h1);
}
