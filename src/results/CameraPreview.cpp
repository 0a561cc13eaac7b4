#include "results/CameraPreview.h"

#include <limits>
#include <utility>

#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"

namespace {

bool IsEmpty(const TBitmapEx& picture)
{
    return picture.Width() <= 0 || picture.Height() <= 0 || picture.bytesPerPixel == 0;
}

} // namespace

eCameraPreview CameraPreviewPicture(const TExif& exif, std::int32_t minSide, const QByteArray& unusedDevices,
                                    std::int64_t resolutionMax, std::unique_ptr<TBitmapEx>& picture)
{
    picture.reset();
    if (IsDeviceNameListed(exif.GetDeviceName(), unusedDevices))
        return eCameraPreview::None;
    const SPicture* best =
        exif.GetBestPicture(minSide, minSide, ePicKindAny, std::numeric_limits<std::int32_t>::max());
    if (best == nullptr)
        return eCameraPreview::None;
    std::int32_t width = 0;
    std::int32_t height = 0;
    exif.GetDimensions(width, height);
    if (IsAngleRotated90(OrientationToAngle(std::uint32_t(exif.GetOrientation()) & 0xFF, false)))
        std::swap(width, height);
    if (width <= 0 || height <= 0 || !exif.IsConsistent())
        return eCameraPreview::None;
    if (std::int64_t(best->Width) * best->Height > resolutionMax)
        return eCameraPreview::TooLarge;
    auto preview = std::make_unique<TBitmapEx>();
    if (best->LoadToGraphic(*preview) != 0 || IsEmpty(*preview))
        return eCameraPreview::None;
    if (std::int64_t(preview->Width()) * preview->Height() > resolutionMax)
        return eCameraPreview::TooLarge;
    const std::int32_t turn = best->GetRotationAngle();
    const bool quarter = IsAngleRotated90(turn);
    // The main image's proportions inside the preview as it shows: the
    // bands a camera adds around a picture of another aspect are cut.
    TRect fit = GetAspectFitRect(width, height, quarter ? preview->Height() : preview->Width(),
                                 quarter ? preview->Width() : preview->Height());
    if (fit.Left != 0 || fit.Top != 0) {
        if (quarter)
            fit = TRect{fit.Top, fit.Left, fit.Bottom, fit.Right};
        auto cut = std::make_unique<TBitmapEx>();
        cut->CopyRectFrom(*preview, fit.Left, fit.Top, fit.Right, fit.Bottom);
        if (IsEmpty(*cut))
            return eCameraPreview::None;
        preview = std::move(cut);
    }
    if (turn != 0) {
        auto turned = std::make_unique<TBitmapEx>();
        turned->RotateFrom(*preview, -turn);
        if (IsEmpty(*turned))
            return eCameraPreview::None;
        preview = std::move(turned);
    }
    picture = std::move(preview);
    return eCameraPreview::Made;
}
