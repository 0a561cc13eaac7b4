#include "lib/Xxhash.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit of the processor at run time.
#include <xxh_x86dispatch.h>
#endif

#include "lib/FileHashWalk.h"

TXxHashFile::TXxHashFile(std::uint32_t chunk)
    : chunkSize(chunk)
{
}

void TXxHashFile::Open(const QString& fileName, std::uint64_t maximumSize)
{
    TMemoryMappedFile::Open(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ,
                            maximumSize, 16);
    UseReadWindows(true);
}

void TXxHashFile::SetCoverage(int percent)
{
    CheckHashCoverage(QStringLiteral("Xxhash.cpp"), percent);
    coverage = percent;
}

std::uint64_t TXxHashFile::Hash(std::uint64_t startOffset, std::uint64_t startValue,
                                const std::atomic<bool>* stopFlag)
{
    std::uint64_t value = startValue;
    WalkFileBlocks(*this, startOffset, chunkSize, coverage, cancel, stopFlag,
                   [&](const std::uint8_t* data, std::uint64_t size, std::uint64_t offset) {
                       value ^= XXH3_64bits_withSeed(data, size, offset);
                   });
    return value;
}
