#pragma once

// Branch-free bit count of a 32-bit word: sums of bit pairs, nibbles and
// bytes, then one multiplication that adds the four byte counts into the top
// byte. Hamming distances of the fingerprints are counted with it.

#include <cstdint>

inline std::uint32_t BitCount32(std::uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

// The exponent e with n = 2^e, n read as unsigned (1, 2, 4 ... 2^31); -1 for
// every other n, 0 included.
inline std::int32_t Log2Exact(std::uint32_t n)
{
    if (n == 0 || (n & (n - 1)) != 0)
        return -1;
    std::int32_t e = 0;
    while ((n >>= 1) != 0)
        ++e;
    return e;
}
