// A libFuzzer target of the viewer's camera previews: the image file holder
// over an exact heap copy of the input, then the preview cut to the main
// image's proportions and turned upright, then fitted to a small screen.
// Failures are not logged: no logger exists here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QByteArray>
#include <QSize>
#include <QString>

#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "results/CameraPreview.h"
#include "results/Viewer.h"

namespace {

constexpr std::int64_t kResolutionMax = 50000000;

void Preview(const TExif& holder, const QByteArray& unusedDevices)
{
    std::unique_ptr<TBitmapEx> picture;
    const eCameraPreview made = CameraPreviewPicture(holder, 512, unusedDevices, kResolutionMax, picture);
    if (made != eCameraPreview::Made) {
        if (picture != nullptr)
            __builtin_trap();
        return;
    }
    // A picture made is never empty and never over the bound.
    if (picture == nullptr || picture->Width() <= 0 || picture->Height() <= 0
        || std::int64_t(picture->Width()) * picture->Height() > kResolutionMax)
        __builtin_trap();
    const QSize fitted = FitToScreen(picture->Width(), picture->Height(), 64, 48);
    if (fitted.width() < 1 || fitted.height() < 1 || fitted.width() > 64 || fitted.height() > 48)
        __builtin_trap();
    TBitmapEx shown;
    StretchBitmap(shown, *picture, fitted.width(), fitted.height(), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size != 0)
        std::memcpy(copy.get(), data, size);
    TExif holder;
    holder.FileName = QStringLiteral("fuzz-input");
    if (holder.AnalyseStep1(copy.get(), size) != 0)
        return 0;
    Preview(holder, QByteArrayLiteral("Panasonic:DMC-FX12|"));
    Preview(holder, QByteArray());
    return 0;
}
