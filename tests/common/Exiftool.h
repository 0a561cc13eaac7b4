#pragma once

// exiftool (package libimage-exiftool-perl, for tests and benchmarks only; the
// program never runs it) as an independent writer of EXIF blocks.

#include <QString>
#include <QStringList>

namespace testutil {

// Writes the tag assignments ("-Make=Canon", "-Orientation#=6", ...) into
// file in place. Returns an empty text on success, else what went wrong.
QString RunExiftool(const QStringList& assignments, const QString& file);

// The tags of a camera's photo: orientation 6, make and model, dates,
// exposure, aperture, ISO and lens facts, a GPS position and altitude (about
// 20 tags in all), and the JPEG at thumbnailPath as its thumbnail.
QStringList CameraPhotoTags(const QString& thumbnailPath);

} // namespace testutil
