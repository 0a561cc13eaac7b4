#pragma once

// A small photo as a camera writes it (a real picture with an EXIF block) and
// the damage a user's disks show on such files: cut inside the EXIF block or
// right after it, or with the block's length field too long or too short.
// For the media-information tests and the fuzzing seeds.

#include <utility>
#include <vector>

#include <QByteArray>

namespace testutil {

// A 48 x 32 baseline JPEG encoded by Qt, with APP1 "Exif" (make, model,
// orientation 6, a date) right after its start of image.
QByteArray SmallExifJpeg();

// The four damaged copies of a JPEG whose first APP1 is its EXIF block, each
// with its name: "cut in the EXIF", "cut after APP1", "APP1 length too long",
// "APP1 length too short". Empty when the JPEG has no APP1.
std::vector<std::pair<const char*, QByteArray>> DamagedExifJpegs(const QByteArray& jpeg);

} // namespace testutil
