// A libFuzzer target of the image file holder: identification and dispatch
// over an exact heap copy of the input (so AddressSanitizer reports any read
// past it), every query, and the best and smallest pictures loaded into a
// bitmap. Failures are not logged: no logger exists here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include <QString>

#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"

namespace {

void Load(const SPicture* picture)
{
    if (picture == nullptr)
        return;
    TBitmapEx bitmap;
    const int loaded = picture->LoadToGraphic(bitmap);
    if (loaded < 0 || loaded > 2)
        __builtin_trap();
    const std::int32_t angle = picture->GetRotationAngle();
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size != 0)
        std::memcpy(copy.get(), data, size);
    TExif holder;
    holder.FileName = QStringLiteral("fuzz-input");
    const int result = holder.AnalyseStep1(copy.get(), size);
    if (result != 0 && result != 1)
        __builtin_trap();
    std::int32_t width = 0, height = 0;
    holder.GetDimensions(width, height);
    const std::int32_t orientation = holder.GetOrientation();
    if (orientation == 0)
        __builtin_trap();
    (void)holder.GetBitsPerPixel();
    (void)holder.GetDeviceName();
    (void)holder.IsConsistent();
    if (holder.ExifData != nullptr) {
        // Data that a picture does not own lies wholly inside the input.
        for (const SPicture* picture : holder.ExifData->Pictures) {
            const std::uint8_t* bytes = picture->JpegData != nullptr ? picture->JpegData : picture->RawData;
            if (bytes != nullptr && picture->bOwnData == 0 &&
                (bytes < copy.get() || picture->DataLen > size ||
                 bytes - copy.get() > std::ptrdiff_t(size - picture->DataLen)))
                __builtin_trap();
        }
    }
    for (std::int32_t kind = 0; kind <= 3; ++kind)
        Load(holder.GetSmallestPicture(kind));
    Load(holder.GetBestPicture(512, 512, ePicKindAny, std::numeric_limits<std::int32_t>::max()));
    return 0;
}
