#include "mediabase/BitmapEx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QtEndian>

#include "mediabase/FileFormatCode.h"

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

// The pixel rows of a bitmap as its cache describes them, row y from the top.
struct sRows
{
    const std::uint8_t* base;
    std::int64_t stride;
    std::int32_t heightM1;

    const std::uint8_t* Row(std::int32_t y) const { return base + (heightM1 - y) * stride; }
};

sRows RowsOf(const TBitmapEx& bitmap)
{
    return {bitmap.scanBase, bitmap.stride, bitmap.heightM1};
}

// The three turns, D(x, y) from S with W x H the source's size:
// a quarter clockwise S(y, H - 1 - x), a half S(W - 1 - x, H - 1 - y), a
// quarter counter-clockwise S(W - 1 - y, x).
template <std::size_t kBytes>
void TurnPixels(const sRows& source, std::int32_t w, std::int32_t h, TBitmapEx& d, int quarterTurns)
{
    for (std::int32_t y = 0; y < d.height; ++y) {
        std::uint8_t* out = d.scanBase + std::int64_t(d.heightM1 - y) * d.stride;
        for (std::int32_t x = 0; x < d.width; ++x, out += kBytes) {
            std::int32_t sx;
            std::int32_t sy;
            if (quarterTurns == 1) {
                sx = y;
                sy = h - 1 - x;
            } else if (quarterTurns == 2) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            } else {
                sx = w - 1 - y;
                sy = x;
            }
            std::memcpy(out, source.Row(sy) + std::size_t(sx) * kBytes, kBytes);
        }
    }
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

void TBitmapEx::ClearCache()
{
    width = height = 0;
    scanBase = nullptr;
    bytesPerPixel = 0;
    UpdateDerivedCache();
}

void TBitmapEx::UpdateDerivedCache()
{
    widthM1 = width - 1;
    heightM1 = height - 1;
    halfWidth = width / 2;
    halfHeight = height / 2;
    stride = ((width * bytesPerPixel) + 3) & ~3;
}

void TBitmapEx::UpdateScanlineCache()
{
    if (width_ == 0 || height_ == 0) {
        ClearCache();
        return;
    }
    width = width_;
    height = height_;
    scanBase = ScanLine(height_ - 1);
    bytesPerPixel = CachedBytesPerPixel(format_);
    UpdateDerivedCache();
}

void TBitmapEx::Assign(const QImage& image)
{
    palette_.clear();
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
        format = palette_.isEmpty() ? QImage::Format_Grayscale8 : QImage::Format_Indexed8;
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
    if (format == QImage::Format_Indexed8) {
        // Every byte names an entry: a short palette is filled up.
        QList<QRgb> colours = palette_.mid(0, 256);
        while (colours.size() < 256)
            colours.append(qRgb(0, 0, 0));
        image.setColorTable(colours);
    }
    for (std::int32_t y = 0; y < height_; ++y)
        std::memcpy(image.scanLine(y), ScanLine(y), rowBytes);
    return image;
}

void TBitmapEx::TakeShapeOf(const TBitmapEx& source, TPixelFormat format, std::int32_t newWidth,
                            std::int32_t newHeight, std::vector<std::uint8_t>& kept)
{
    if (!source.palette_.isEmpty())
        palette_ = source.palette_;
    if (&source == this)
        kept.swap(bits_); // the source's rows stay where its cache points
    format_ = format;
    width_ = newWidth > 0 && newHeight > 0 ? newWidth : 0;
    height_ = width_ != 0 ? newHeight : 0;
    Allocate();
}

void TBitmapEx::TurnFrom(const TBitmapEx& source, int quarterTurns)
{
    const TPixelFormat format = source.PixelFormat();
    if (format != pf8bit && format != pf16bit && format != pf24bit && format != pf32bit) {
        bytesPerPixel = 0;
        return;
    }
    const sRows rows = RowsOf(source);
    const std::int32_t w = source.width;
    const std::int32_t h = source.height;
    const std::int32_t bytes = source.bytesPerPixel;
    std::vector<std::uint8_t> kept;
    if (quarterTurns == 2)
        TakeShapeOf(source, format, w, h, kept);
    else
        TakeShapeOf(source, format, h, w, kept);
    // Only a source whose cache agrees with its format is read (an attached
    // BMP of another depth is not).
    if (rows.base == nullptr || bytes != bytesPerPixel || scanBase == nullptr)
        return;
    switch (bytes) {
    case 1:
        TurnPixels<1>(rows, w, h, *this, quarterTurns);
        break;
    case 3:
        TurnPixels<3>(rows, w, h, *this, quarterTurns);
        break;
    case 4:
        TurnPixels<4>(rows, w, h, *this, quarterTurns);
        break;
    default:
        break; // 16 bits: sized, not filled
    }
}

void TBitmapEx::Rotate90From(const TBitmapEx& source)
{
    TurnFrom(source, 1);
}

void TBitmapEx::Rotate180From(const TBitmapEx& source)
{
    TurnFrom(source, 2);
}

void TBitmapEx::Rotate270From(const TBitmapEx& source)
{
    TurnFrom(source, 3);
}

void TBitmapEx::RotateFrom(const TBitmapEx& source, std::int32_t angle)
{
    switch (angle) {
    case 90:
    case -270:
        Rotate90From(source);
        break;
    case 180:
    case -180:
        Rotate180From(source);
        break;
    case 270:
    case -90:
        Rotate270From(source);
        break;
    default:
        break;
    }
}

void TBitmapEx::CopyRectFrom(const TBitmapEx& source, std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom)
{
    if (left < 0 || top < 0 || right >= source.width || bottom >= source.height || left > right || top > bottom)
        return;
    const TPixelFormat format = source.PixelFormat();
    if (format != pf8bit && format != pf24bit && format != pf32bit)
        return;
    const std::int32_t bytes = source.bytesPerPixel;
    if (bytes != CachedBytesPerPixel(format) || source.scanBase == nullptr)
        return;
    const sRows rows = RowsOf(source);
    std::vector<std::uint8_t> kept;
    TakeShapeOf(source, format, right - left + 1, bottom - top + 1, kept);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bytes);
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(scanBase + std::int64_t(heightM1 - y) * stride,
                    rows.Row(top + y) + std::size_t(left) * std::size_t(bytes), rowBytes);
}

void TBitmapEx::FlipVertical()
{
    if (scanBase == nullptr)
        return;
    for (std::int32_t y = 0; y < halfHeight; ++y) {
        std::uint8_t* a = scanBase + std::int64_t(heightM1 - y) * stride;
        std::uint8_t* b = scanBase + std::int64_t(y) * stride; // row height - 1 - y
        std::swap_ranges(a, a + stride, b);
    }
}

void TBitmapEx::FillCheckerboard(std::uint32_t colour1, std::uint32_t colour2, std::int32_t cell)
{
    if (format_ != pf32bit || alphaFormat_ != afDefined || bytesPerPixel != 4 || scanBase == nullptr || cell < 1)
        return;
    const std::uint32_t first = (colour1 & 0xFFFFFFu) | 0xFF000000u;
    const std::uint32_t second = (colour2 & 0xFFFFFFu) | 0xFF000000u;
    for (std::int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(scanBase + std::int64_t(heightM1 - y) * stride);
        // Bands of cell rows alternate: the first has colour2 at x = 0, 2c ...
        const bool even = (y / cell) % 2 == 0;
        for (std::int32_t x = 0; x < width; ++x)
            row[x] = ((x / cell) % 2 == 0) == even ? second : first;
    }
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
    palette_.clear();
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

std::uint16_t TBitmapEx::AttachBmp(const void* bytes, std::uint64_t size, bool atLeast)
{
    // BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40), little-endian.
    constexpr std::uint64_t kHeaders = 14 + 40;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    ClearCache(); // no refusal leaves a pointer into the caller's memory
    if (p == nullptr || size < kHeaders || p[0] != 0x42 || p[1] != 0x4D)
        return 0;
    const std::uint32_t fileSize = qFromLittleEndian<std::uint32_t>(p + 2);
    const std::uint32_t offBits = qFromLittleEndian<std::uint32_t>(p + 10);
    const std::int32_t biWidth = qFromLittleEndian<std::int32_t>(p + 18);
    const std::int32_t biHeight = qFromLittleEndian<std::int32_t>(p + 22);
    const std::uint16_t planes = qFromLittleEndian<std::uint16_t>(p + 26);
    const std::uint16_t bitCount = qFromLittleEndian<std::uint16_t>(p + 28);
    const std::uint32_t compression = qFromLittleEndian<std::uint32_t>(p + 30);
    const std::uint32_t sizeImage = qFromLittleEndian<std::uint32_t>(p + 34);
    if (planes != 1 || fileSize < sizeImage || compression > 13)
        return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    // A top-down (negative height) or empty image is not addressed bottom-up.
    if (biWidth <= 0 || biHeight <= 0)
        return 0;
    const std::int32_t pixelBytes = bitCount / 8;
    const std::uint64_t rowBytes = ((std::uint64_t(biWidth) * std::uint64_t(pixelBytes)) + 3) & ~std::uint64_t(3);
    if (rowBytes > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return 0;
    const std::uint64_t image = std::uint64_t(biHeight) * rowBytes;
    if (offBits > size || image > size - offBits)
        return 0;
    if (!(sizeImage == image || (atLeast && sizeImage >= image)))
        return 0;
    scanBase = const_cast<std::uint8_t*>(p) + offBits;
    bytesPerPixel = pixelBytes;
    width = biWidth;
    height = biHeight;
    UpdateDerivedCache();
    return ffBMP;
}

TRect GetAspectFitRect(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destWidth,
                       std::int32_t destHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0)
        return TRect{};
    const float r = float(destWidth) / float(destHeight);
    const float s = float(sourceWidth) / float(sourceHeight);
    if (std::fabs(r - s) < 0.01f)
        return TRect{0, 0, destWidth - 1, destHeight - 1};
    if (r > s) {
        // Narrower than the destination: bars left and right.
        const auto w = static_cast<std::int32_t>(std::lround(double(s) * destHeight));
        const std::int32_t left = (destWidth - w) >> 1;
        return TRect{left, 0, left + w - 1, destHeight - 1};
    }
    const auto h = static_cast<std::int32_t>(std::lround(double(destWidth) / double(s)));
    const std::int32_t top = (destHeight - h) >> 1;
    return TRect{0, top, destWidth - 1, top + h - 1};
}
