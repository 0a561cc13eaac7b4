#pragma once

// The block walk shared by the file hashers: from a start offset to the end of
// the mapped data, every byte at coverage 100, otherwise one 4,096-byte sample
// followed by a skip of (100 / coverage - 1) x 4,096 bytes. Each view is handed
// to the hasher with its file offset; the walk stops after the block being
// hashed when the hasher's cancel flag or the caller's stop flag is raised.

#include <atomic>
#include <cstdint>

#include <QString>

#include "lib/MemoryMappedFile.h"

constexpr std::uint32_t kHashSampleSize = 4096;

// Coverage is 1 to 100 percent; anything else is refused (it would divide by
// zero or read past the samples). Throws ExceptionEx with ERROR_INVALID_PARAMETER.
void CheckHashCoverage(const QString& unit, int percent);

template <class BlockFn>
void WalkFileBlocks(TMemoryMappedFile& file, std::uint64_t startOffset, std::uint32_t chunkSize, int coverage,
                    const std::atomic<bool>& cancel, const std::atomic<bool>* stopFlag, BlockFn&& hashBlock)
{
    std::uint64_t sample = chunkSize;
    std::uint64_t skip = 0;
    if (coverage != 100) {
        sample = kHashSampleSize;
        skip = static_cast<std::uint64_t>(100 / coverage) * kHashSampleSize - kHashSampleSize;
    }
    // At full coverage every byte to the end is read: whole windows at once.
    file.ReadThrough(coverage == 100);
    std::uint64_t offset = startOffset;
    for (;;) {
        const sMappedView view = file.Map(offset, sample);
        if (view.data == nullptr)
            break;
        hashBlock(view.data, view.size, offset);
        offset += view.size + skip;
        if (cancel.load(std::memory_order_relaxed))
            break;
        if (stopFlag != nullptr && stopFlag->load(std::memory_order_relaxed))
            break;
    }
}
