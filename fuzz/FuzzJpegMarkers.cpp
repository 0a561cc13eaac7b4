// A libFuzzer target of the JPEG marker reader. The stream is an exact heap
// copy of the input, so AddressSanitizer reports any read past it; the frame
// facts are read. Failures are not logged: no logger exists here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QString>

#include "media/MetadataImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size != 0)
        std::memcpy(copy.get(), data, size);
    TJpeg jpeg;
    const int result = jpeg.AnalyseData(copy.get(), size, QStringLiteral("fuzz-input"), true);
    if (result != 0 && result != 1)
        __builtin_trap();
    // Every position found lies inside the stream.
    for (const std::uint8_t* position : {jpeg.ExifSegment, jpeg.Sof0Segment, jpeg.Sof2Segment}) {
        if (position != nullptr && (position < copy.get() || position + 4 > copy.get() + size))
            __builtin_trap();
    }
    return 0;
}
