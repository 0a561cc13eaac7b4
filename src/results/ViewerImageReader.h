#pragma once

// The viewer's reading of an image file through Qt's image readers.

#include <cstdint>
#include <functional>

#include <QSize>
#include <QString>

class TBitmapEx;

// The picture of the image file at path as stored (no EXIF turn): the file
// is read whole through the file-name codec (a JPEG or PNG without its end
// is refused as cut) and decoded by Qt's reader of its format. sizeFor,
// when given, names the size to read at from the stored size: a JPEG is
// then decoded at the DCT scale near it and scaled smoothly. A picture whose
// header declares more than resolutionMax pixels is not decoded, and Qt's
// allocation limit is held to the same bound for headers that give no size.
// True when read; false with the reason in error.
bool ReadPictureFile(const QString& path, std::int64_t resolutionMax, const std::function<QSize(QSize)>& sizeFor,
                     TBitmapEx& picture, QString& error);
