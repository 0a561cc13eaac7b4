#pragma once

// MurmurHash3 x64 128-bit, and a file hasher built on it: each block is hashed
// on its own and folded into the result with XOR, after its hash is keyed by
// the block's file offset. Keying keeps equal blocks at different places from
// cancelling each other and makes the value depend on the blocks' order, while
// a hash continued from offset 4,096 with the first block's value still equals
// one from offset 0 (blocks stay at the same offsets).

#include <atomic>
#include <cstdint>

#include "lib/MemoryMappedFile.h"

// The published function: blocks read little-endian, h1 and h2 both start at
// the zero-extended seed; length must not be negative.
void MurmurHash3_x64_128(const void* data, std::int32_t length, std::uint32_t seed, std::uint64_t* h1,
                         std::uint64_t* h2);

struct sHash128
{
    std::uint64_t h1 = 0;
    std::uint64_t h2 = 0;
    bool operator==(const sHash128&) const = default;
};

class TMurmurHash3File : public TMemoryMappedFile
{
public:
    explicit TMurmurHash3File(std::uint32_t chunkSize);

    void Open(const QString& fileName, std::uint64_t maximumSize);
    void SetCoverage(int percent);
    // startValue null means zero.
    sHash128 Hash(std::uint64_t startOffset, const sHash128* startValue, const std::atomic<bool>* stopFlag);

    std::atomic<bool> cancel{false};
    int coverage = 100;
    std::uint32_t chunkSize;
};
