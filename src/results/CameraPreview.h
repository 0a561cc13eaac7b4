#pragma once

// A camera RAW file's embedded preview as the file's main image shows, for
// the results grid's thumbnails and the viewer.

#include <cstdint>
#include <memory>

#include <QByteArray>

class TBitmapEx;
class TExif;

// What CameraPreviewPicture came to.
enum class eCameraPreview {
    Made,
    None,     // no usable preview: the desktop's thumbnail is next
    TooLarge, // the preview has more than the pixels allowed; not decoded
};

// The embedded preview of an analysed camera RAW file, as the file's main
// image shows: the largest preview of at least minSide x minSide (else the
// largest), cut to the main image's proportions when the camera put bands
// around it (a difference under 0.01 keeps it whole), and turned upright. None for a
// camera of the list (whole "make:model|" entries; a file without make and
// model is never listed), a file without preview or dimensions, pictures
// that disagree on their orientation, or a preview that cannot be cut to
// those proportions (dimensions of 1 x 65535). resolutionMax bounds the
// preview's pixels as its directory declares them and as decoded.
eCameraPreview CameraPreviewPicture(const TExif& exif, std::int32_t minSide, const QByteArray& unusedDevices,
                                    std::int64_t resolutionMax, std::unique_ptr<TBitmapEx>& picture);
