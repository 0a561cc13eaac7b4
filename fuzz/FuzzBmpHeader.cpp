// A libFuzzer target of the BMP header check: the bytes as the start of a
// file whose size the first eight bytes give (the rest are the header), so
// that sizes of a multiple of 4 GiB are met too. An accepted header must
// hold what the check promises.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mediabase/ImageHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    std::uint64_t fileSize = 0;
    std::memcpy(&fileSize, data, 8);
    sBmpHeader header;
    if (!ReadBmpHeader(data + 8, size - 8, fileSize, header))
        return 0;
    const std::uint16_t bits = header.BitCount;
    if (size - 8 < kBmpHeaderBytes || fileSize < kBmpHeaderBytes || header.Compression >= 14
        || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        __builtin_trap();
    return 0;
}
