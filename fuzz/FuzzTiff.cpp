// A libFuzzer target of the TIFF and EXIF directory reader and the embedded
// pictures. The block is an exact heap copy of the input, so AddressSanitizer
// reports any read past it; the best picture is then chosen, loaded into a
// bitmap and asked for its angle. Failures are not logged: no logger exists
// here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include <QString>

#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size != 0)
        std::memcpy(copy.get(), data, size);
    TExifData record;
    const int result = record.AnalyseData(copy.get(), size, 42, QStringLiteral("fuzz-input"));
    if (result != 0 && result != 1)
        __builtin_trap();
    // Data that the record does not own lies wholly inside the block.
    for (const SPicture* picture : record.Pictures) {
        if (picture == nullptr || picture->Status < ePicUsable || picture->Status > ePicDataOnly)
            __builtin_trap();
        const std::uint8_t* bytes = picture->JpegData != nullptr ? picture->JpegData : picture->RawData;
        if (bytes != nullptr && picture->bOwnData == 0 &&
            (bytes < copy.get() || picture->DataLen > size || bytes - copy.get() > std::ptrdiff_t(size - picture->DataLen)))
            __builtin_trap();
    }
    if (SPicture* best = record.GetBestPicture(512, 512, ePicKindAny, std::numeric_limits<std::int32_t>::max())) {
        TBitmapEx bitmap;
        const int loaded = best->LoadToGraphic(bitmap);
        if (loaded < 0 || loaded > 2)
            __builtin_trap();
        const std::int32_t angle = best->GetRotationAngle();
        if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
            __builtin_trap();
    }
    return 0;
}
