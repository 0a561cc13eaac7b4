#pragma once

// Qt's image readers over a user's file: the file opened through the
// file-name codec and handed to QImageReader as a device, the picture's size
// judged from its header before any pixel is allocated, and Qt's allocation
// limit raised so that every admitted picture fits in it (its default of
// 128 MB refuses a 50-megapixel picture with alpha), up to the program's cap.
//
// Thread-safety: any thread; QImage and QImageReader are reentrant.

#include <cstdint>
#include <functional>

#include <QImage>
#include <QSize>
#include <QString>

// The admitted sizes of the image comparison.
struct sImageLimits
{
    std::int32_t SizeMin = 8;                // smallest side (the floor of 24 applies as well)
    std::int64_t ResolutionMax = 50000000;   // most pixels, width x height
};

// True when the limits refuse a width x height picture.
bool IsImageRefused(std::int32_t width, std::int32_t height, const sImageLimits& limits);

// Raises Qt's allocation limit of image readers to what a picture of the
// largest admitted resolution at 64 bits a pixel needs, but never beyond the
// program's cap of one decoder allocation (kMaxDecoderAllocation); never
// lowers it otherwise. Any thread; readers that run meanwhile may see either
// limit.
void FitImageAllocationLimit(const sImageLimits& limits);

enum class eImageRead : std::int32_t {
    Read = 0,        // image holds the picture
    NotLoaded = 1,   // the file cannot be opened or decoded (Message tells)
    BadDimension = 2 // the header's size is refused by the limits (nothing decoded)
};

struct sImageRead
{
    eImageRead Result = eImageRead::NotLoaded;
    std::int32_t Width = 0; // of the header, or of the decoded picture
    std::int32_t Height = 0;
    QString Message;
};

// Reads the first picture of the file at path with Qt's reader of format
// ("png", "gif", "bmp"; null: the reader the content names). With limits,
// the header's size is judged first (a reader that gives none is judged on
// its decoded picture); without, any size that Qt's allocation limit lets
// through is read. Automatic transformation is off: the picture stays as
// stored.
sImageRead ReadImageFile(const QString& path, const char* format, const sImageLimits* limits, QImage& image);

// Reads the picture of the file at path to show it: the file is read whole
// (a JPEG or PNG without its end is refused as cut: its reader would show the
// part it got), a header declaring more than resolutionMax pixels is refused
// before decoding (BadDimension), and sizeFor, when given, names the size to
// read at from the stored size (a JPEG is then decoded at the DCT scale near
// it and scaled smoothly). No smallest size: any picture may be shown.
sImageRead ReadImageToShow(const QString& path, std::int64_t resolutionMax, const std::function<QSize(QSize)>& sizeFor,
                           QImage& image);
