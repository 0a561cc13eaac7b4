#pragma once

// CRC-32 (reflected, polynomial 0xEDB88320, as zlib) or CRC-64 (reflected Jones
// polynomial 0x95AC9329AC4BC9B5, no inversion: CRC-64/REDIS) of a file's
// content, on the shared block walk. CRCs carry their register from block to
// block, so a hash continued from an earlier result equals one over all bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lib/MemoryMappedFile.h"

class TCrc3264File : public TMemoryMappedFile
{
public:
    // chunkSize: bytes per step at full coverage, 0 = one window a step.
    TCrc3264File(std::uint32_t chunkSize, bool crc32);

    // Read-only, shared reading, 16 granules a window; maximumSize 0 = whole file.
    void Open(const QString& fileName, std::uint64_t maximumSize);
    // 1 to 100; other values throw ExceptionEx.
    void SetCoverage(int percent);
    // From startOffset to the end of the mapped data, continuing startValue
    // (only its low 32 bits in CRC-32 mode). Returns startValue unchanged when
    // nothing is hashed; a cancelled hash returns a partial value.
    std::uint64_t Hash(std::uint64_t startOffset, std::uint64_t startValue, const std::atomic<bool>* stopFlag);

    std::uint32_t chunkSize;
    std::atomic<bool> cancel{false}; // raised by the owner, from any thread
    int coverage = 100;
    bool crc32;
};

// One block of the two CRCs, exposed for the tests and other units.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);
std::uint64_t Crc64Update(std::uint64_t crc, const void* data, std::size_t length);
