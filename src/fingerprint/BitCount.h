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
