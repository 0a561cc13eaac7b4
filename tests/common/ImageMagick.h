#pragma once

// ImageMagick's convert (package imagemagick, for tests only; the program
// never runs it): pictures in formats the ffmpeg command does not write, and
// turned or mirrored copies.

#include <QString>
#include <QStringList>

namespace testutil {

// Runs convert with the arguments: an empty text on success, else what went
// wrong.
QString RunConvert(const QStringList& arguments);

} // namespace testutil
