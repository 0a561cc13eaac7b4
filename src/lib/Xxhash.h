#pragma once

// XXH3-64 of a file's content: each block is hashed by itself, seeded with its
// file offset, and folded into the result with XOR. The seed keeps equal blocks
// at different places from cancelling each other and makes the value depend on
// the blocks' order; a hash continued from offset 4,096 with the first block's
// value still equals one from offset 0.

#include <atomic>
#include <cstdint>

#include "lib/MemoryMappedFile.h"

class TXxHashFile : public TMemoryMappedFile
{
public:
    explicit TXxHashFile(std::uint32_t chunkSize);

    void Open(const QString& fileName, std::uint64_t maximumSize);
    void SetCoverage(int percent);
    std::uint64_t Hash(std::uint64_t startOffset, std::uint64_t startValue, const std::atomic<bool>* stopFlag);

    std::atomic<bool> cancel{false};
    int coverage = 100;
    std::uint32_t chunkSize;
};
