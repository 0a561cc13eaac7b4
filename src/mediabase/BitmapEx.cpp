#include "mediabase/BitmapEx.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QByteArrayView>
#include <QtEndian>

#include "mediabase/FileFormat.h"

namespace {

// Bits per stored pixel of each format; a device bitmap is 32-bit, as on
// every display the program runs on.
std::int32_t StoredBits(TPixelFormat format)
{
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

std::int32_t CachedBytesPerPixel(TPixelFormat format)
{
    switch (format) {
    case pf8bit:
        return 1;
    case pf16bit:
        return 2;
    case pf24bit:
        return 3;
    case pf32bit:
        return 4;
    default:
        return 0;
    }
}

// Decodes with Qt's reader of the one format named; a null image when the
// bytes do not decode.
QImage Decode(const void* bytes, std::uint64_t size, const char* format)
{
    QImage image;
    if (bytes == nullptr || size == 0 || size > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return image;
    if (!image.loadFromData(QByteArrayView(static_cast<const char*>(bytes), static_cast<qsizetype>(size)), format))
        return QImage();
    return image;
}

std::uint16_t AssignDecoded(TBitmapEx& bitmap, const QImage& image, bool lockCanvas, std::uint16_t code)
{
    if (image.isNull())
        return 0;
    if (lockCanvas)
        bitmap.LockCanvas();
    bitmap.Assign(image);
    if (lockCanvas)
        bitmap.UnlockCanvas();
    return code;
}

} // namespace

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 pixels are stored B, G, R, A only on little-endian machines");

TBitmapEx::TBitmapEx() = default;

TBitmapEx::~TBitmapEx() = default;

std::size_t TBitmapEx::RowBytes() const
{
    // Rows of a device-independent bitmap end on a 4-byte boundary.
    return ((std::size_t(width_) * std::size_t(StoredBits(format_)) + 31) / 32) * 4;
}

void TBitmapEx::Allocate()
{
    bits_.assign(RowBytes() * std::size_t(height_), 0);
    UpdateScanlineCache();
}

void TBitmapEx::SetPixelFormat(TPixelFormat format)
{
    if (format == format_)
        return;
    format_ = format;
    Allocate();
}

void TBitmapEx::SetSize(std::int32_t newWidth, std::int32_t newHeight)
{
    width_ = newWidth > 0 ? newWidth : 0;
    height_ = newHeight > 0 ? newHeight : 0;
    if (width_ == 0 || height_ == 0)
        width_ = height_ = 0;
    Allocate();
}

std::uint8_t* TBitmapEx::ScanLine(std::int32_t y)
{
    if (y < 0 || y >= height_ || bits_.empty())
        return nullptr;
    return bits_.data() + std::size_t(height_ - 1 - y) * RowBytes();
}

const std::uint8_t* TBitmapEx::ScanLine(std::int32_t y) const
{
    return const_cast<TBitmapEx*>(this)->ScanLine(y);
}

void TBitmapEx::UpdateScanlineCache()
{
    if (width_ != 0 && height_ != 0) {
        width = width_;
        height = height_;
        scanBase = ScanLine(height_ - 1);
        bytesPerPixel = CachedBytesPerPixel(format_);
    } else {
        width = height = 0;
        scanBase = nullptr;
        bytesPerPixel = 0;
    }
    widthM1 = width - 1;
    heightM1 = height - 1;
    halfWidth = width / 2;
    halfHeight = height / 2;
    stride = ((width * bytesPerPixel) + 3) & ~3;
}

void TBitmapEx::Assign(const QImage& image)
{
    if (image.isNull()) {
        format_ = pf24bit;
        SetSize(0, 0);
        return;
    }
    const bool alpha = image.hasAlphaChannel();
    const QImage source = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    format_ = alpha ? pf32bit : pf24bit;
    SetSize(source.width(), source.height());
    const std::size_t rowBytes = std::size_t(width_) * (alpha ? 4 : 3);
    for (std::int32_t y = 0; y < height_; ++y)
        std::memcpy(ScanLine(y), source.constScanLine(y), rowBytes);
}

QImage TBitmapEx::ToImage() const
{
    if (width_ == 0 || height_ == 0)
        return QImage();
    QImage::Format format;
    std::size_t rowBytes;
    switch (format_) {
    case pf8bit:
        format = QImage::Format_Grayscale8;
        rowBytes = std::size_t(width_);
        break;
    case pf24bit:
        format = QImage::Format_BGR888;
        rowBytes = std::size_t(width_) * 3;
        break;
    case pf32bit:
        format = QImage::Format_ARGB32;
        rowBytes = std::size_t(width_) * 4;
        break;
    default:
        return QImage();
    }
    QImage image(width_, height_, format);
    if (image.isNull())
        return image;
    for (std::int32_t y = 0; y < height_; ++y)
        std::memcpy(image.scanLine(y), ScanLine(y), rowBytes);
    return image;
}

void TBitmapEx::LoadFromPixels(std::int32_t newWidth, std::int32_t newHeight, std::int32_t bitsPerPixel,
                               const void* pixels, std::uint64_t size, bool swapRedBlue)
{
    std::size_t pixelBytes;
    switch (bitsPerPixel) {
    case 32:
        format_ = pf32bit;
        pixelBytes = 4;
        break;
    case 24:
        format_ = pf24bit;
        pixelBytes = 3;
        break;
    case 8:
        format_ = pf8bit;
        pixelBytes = 1;
        break;
    default:
        SetSize(0, 0);
        return;
    }
    SetSize(newWidth, newHeight);
    if (height_ == 0 || pixels == nullptr)
        return;
    const std::uint64_t sourceRow = size / std::uint64_t(height_);
    const std::size_t rowBytes = std::size_t(width_) * pixelBytes;
    const std::size_t copied = static_cast<std::size_t>(std::min<std::uint64_t>(sourceRow, rowBytes));
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    for (std::int32_t y = 0; y < height_; ++y, source += sourceRow) {
        std::uint8_t* row = ScanLine(y);
        if (!swapRedBlue || pixelBytes == 1) {
            std::memcpy(row, source, copied);
            continue;
        }
        for (std::size_t x = 0; x + pixelBytes <= copied; x += pixelBytes) {
            row[x] = source[x + 2];
            row[x + 1] = source[x + 1];
            row[x + 2] = source[x];
            if (pixelBytes == 4)
                row[x + 3] = source[x + 3];
        }
    }
}

std::uint16_t TBitmapEx::LoadBmpFromMemory(const void* bytes, std::uint64_t size)
{
    return AssignDecoded(*this, Decode(bytes, size, "BMP"), false, ffBMP);
}

std::uint16_t LoadJpegFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    return AssignDecoded(bitmap, Decode(bytes, size, "JPEG"), lockCanvas, ffJPEG);
}

std::uint16_t LoadPngFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    QImage image = Decode(bytes, size, "PNG");
    if (image.hasAlphaChannel()) {
        // Transparency removed, colours kept: the alpha byte of every pixel
        // is made opaque rather than blended into a background.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= 0xFF000000u;
        }
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return AssignDecoded(bitmap, image, lockCanvas, ffPNG);
}

std::uint16_t LoadGifFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    return AssignDecoded(bitmap, Decode(bytes, size, "GIF"), lockCanvas, ffGIF);
}

std::uint16_t LoadImageFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    switch (FormatCodeOf(IdentifyFileFormat(bytes, size, true))) {
    case ffJPEG:
        return LoadJpegFromMemory(bitmap, bytes, size, lockCanvas);
    case ffPNG:
        return LoadPngFromMemory(bitmap, bytes, size, lockCanvas);
    case ffBMP: {
        if (lockCanvas)
            bitmap.LockCanvas();
        const std::uint16_t code = bitmap.LoadBmpFromMemory(bytes, size);
        if (lockCanvas)
            bitmap.UnlockCanvas();
        return code;
    }
    case ffGIF:
        return LoadGifFromMemory(bitmap, bytes, size, lockCanvas);
    default:
        return 0;
    }
}
