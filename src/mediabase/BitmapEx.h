#pragma once

// The bitmap that the decoders produce and the fingerprints, grids and viewer
// read: pixels in the program's own layout (8-bit index or grey; 24-bit B, G,
// R; 32-bit B, G, R, A), rows stored bottom-up, with a cached description of
// the pixel memory so that pixel loops address rows directly:
//   row y counted from the top starts at scanBase + (height - 1 - y) x stride.
// Conversion to and from QImage happens only at the edges (the loaders here
// and ToImage).
//
// So far this holds what cover pictures need: an empty bitmap, sizes and pixel
// formats, the scanline cache, and loading JPEG, PNG, BMP and GIF data held in
// memory.
//
// A bitmap is used by one thread at a time; the canvas lock serialises the
// loaders that are asked to take it with the bitmap's other drawing users.

#include <cstdint>
#include <mutex>
#include <vector>

#include <QImage>

#include "platform/PixelFormats.h"

class TBitmapEx
{
public:
    // An empty bitmap: 0 x 0, pfDevice, the cache all zero.
    TBitmapEx();
    virtual ~TBitmapEx();

    TBitmapEx(const TBitmapEx&) = delete;
    TBitmapEx& operator=(const TBitmapEx&) = delete;

    TPixelFormat PixelFormat() const { return format_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // Both reallocate the pixels, which start out zero (pixels are not
    // converted between formats), then refresh the cache. A negative size
    // counts as 0.
    void SetPixelFormat(TPixelFormat format);
    void SetSize(std::int32_t newWidth, std::int32_t newHeight);

    // Row y counted from the top; null outside the bitmap.
    std::uint8_t* ScanLine(std::int32_t y);
    const std::uint8_t* ScanLine(std::int32_t y) const;

    // Re-reads the cache from the pixels. An empty bitmap clears it, so that
    // no cached pointer outlives the pixels it described.
    void UpdateScanlineCache();

    // Takes the picture of image: pf32bit when it has an alpha channel, pf24bit
    // otherwise. A null image leaves the bitmap empty (0 x 0).
    void Assign(const QImage& image);
    // A copy as a QImage: pf24bit as BGR888, pf32bit as ARGB32, pf8bit as
    // grey levels; a null image for an empty bitmap or any other format.
    QImage ToImage() const;

    // Raw pixel rows, top row first: the bitmap becomes width x height at 32,
    // 24 or 8 bits per pixel (pf32bit, pf24bit, pf8bit without a palette), or
    // 0 x 0 for any other bit count. Each row is read from size / height bytes
    // of pixels; with swapRedBlue the first and third byte of every pixel are
    // exchanged (alpha kept). The caller hands over height rows of that
    // length; a longer row is cut to the bitmap's own.
    void LoadFromPixels(std::int32_t newWidth, std::int32_t newHeight, std::int32_t bitsPerPixel, const void* pixels,
                        std::uint64_t size, bool swapRedBlue);

    // A Windows BMP held in memory: 0x1003 when it loaded, 0 when it does not
    // decode (the bitmap is then left as it was).
    std::uint16_t LoadBmpFromMemory(const void* bytes, std::uint64_t size);

    void LockCanvas() { canvasLock_.lock(); }
    void UnlockCanvas() { canvasLock_.unlock(); }

    // The scanline cache, valid after every operation of this class.
    std::uint8_t* scanBase = nullptr; // first byte of the last row (row height - 1)
    std::int32_t bytesPerPixel = 0;   // pf8bit 1, pf16bit 2, pf24bit 3, pf32bit 4, other formats 0
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t widthM1 = 0;
    std::int32_t heightM1 = 0;
    std::int32_t halfWidth = 0;
    std::int32_t halfHeight = 0;
    std::int32_t stride = 0; // width x bytesPerPixel rounded up to a multiple of 4

private:
    void Allocate();
    std::size_t RowBytes() const;

    TPixelFormat format_ = pfDevice;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> bits_; // the bottom row first
    std::recursive_mutex canvasLock_;
};

// Identifies the data by its content (IdentifyFileFormat with the end-marker
// check, so a cut JPEG or PNG is refused) and decodes JPEG (0x1001), PNG
// (0x1002), BMP (0x1003) and GIF (0x1005) into the bitmap, taking its canvas
// lock around the assignment when lockCanvas is set. Returns the format code
// when the bitmap was filled; 0 for any other data or when decoding fails,
// and the bitmap is then left as it was.
std::uint16_t LoadImageFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);

// The single-format loaders behind it; the same contract for their format. A
// PNG loses its transparency: the colours stay, the alpha channel goes.
std::uint16_t LoadJpegFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);
std::uint16_t LoadPngFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);
std::uint16_t LoadGifFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);
