#pragma once

// The bitmap that the decoders produce and the fingerprints, grids and viewer
// read: pixels in the program's own layout (8-bit index or grey; 24-bit B, G,
// R; 32-bit B, G, R, A), rows stored bottom-up, with a cached description of
// the pixel memory so that pixel loops address rows directly:
//   row y counted from the top starts at scanBase + (height - 1 - y) x stride.
// Conversion to and from QImage happens only at the edges (the loaders, the
// JPEG writer, stretching, blending and ToImage).
//
// Around the class: turning, copying a rectangle, flipping, stretching,
// blending, checkerboards behind transparent pictures, the fitted rectangle
// of one aspect inside another, loading pixels, BMP, JPEG, PNG and GIF data
// held in memory, saving as JPEG, wrapping a BMP held in memory without
// copying it, and the frame analyses that the video frame hash runs (the
// content inside uniform borders, the densest brightness band).
//
// A bitmap is used by one thread at a time; the canvas lock serialises the
// operations that are asked to take it with the bitmap's other drawing users.
// Pixel operations through the cache take no lock.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <QImage>
#include <QList>
#include <QString>

#include "platform/Color.h"
#include "platform/PixelFormats.h"
#include "platform/Rect.h"

class QPainter;

class TBitmapEx
{
public:
    // An empty bitmap: 0 x 0, pfDevice, afIgnored, no palette, the cache all zero.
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

    // What the fourth byte of a 32-bit pixel means; pixels are not changed.
    TAlphaFormat AlphaFormat() const { return alphaFormat_; }
    void SetAlphaFormat(TAlphaFormat format) { alphaFormat_ = format; }

    // The colours of a pf8bit bitmap's index bytes (QRgb, which lies in
    // memory as B, G, R, A); empty when the bytes are grey levels.
    const QList<QRgb>& Palette() const { return palette_; }
    void SetPalette(const QList<QRgb>& colours) { palette_ = colours; }

    // Row y counted from the top of the bitmap's own pixels; null outside them.
    std::uint8_t* ScanLine(std::int32_t y);
    const std::uint8_t* ScanLine(std::int32_t y) const;

    // Re-reads the cache from the pixels. An empty bitmap clears it, so that
    // no cached pointer outlives the pixels it described (an attached BMP is
    // let go this way too).
    void UpdateScanlineCache();

    // Takes the picture of image: pf32bit when it has an alpha channel, pf24bit
    // otherwise; no palette. A null image leaves the bitmap empty (0 x 0).
    void Assign(const QImage& image);
    // A copy as a QImage: pf24bit as BGR888, pf32bit as ARGB32, pf8bit as
    // grey levels, or indexed through the palette when there is one (entries
    // it lacks are opaque black); a null image for an empty bitmap or any
    // other format.
    QImage ToImage() const;

    // Turned copies of source: a quarter turn clockwise (this becomes H x W),
    // half a turn (W x H), a quarter turn counter-clockwise (H x W). This
    // bitmap takes the source's format and its palette when it has one. A
    // pf16bit source gives a bitmap of the right size and format whose pixels
    // are not filled; a source of any format but pf8bit, pf16bit, pf24bit
    // and pf32bit leaves this bitmap as it was except for bytesPerPixel,
    // which becomes 0. source may be this bitmap.
    void Rotate90From(const TBitmapEx& source);
    void Rotate180From(const TBitmapEx& source);
    void Rotate270From(const TBitmapEx& source);
    // 90 or -270, 180 or -180, 270 or -90 degrees clockwise; any other angle
    // changes nothing.
    void RotateFrom(const TBitmapEx& source, std::int32_t angle);

    // This bitmap becomes the inclusive rectangle of source (format and
    // palette too). Nothing happens when the rectangle is empty (left > right
    // or top > bottom) or reaches outside the source, or when the source is
    // not pf8bit, pf24bit or pf32bit. source may be this bitmap.
    void CopyRectFrom(const TBitmapEx& source, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom);

    // Reverses the order of the rows in place.
    void FlipVertical();

    // Only for a pf32bit bitmap whose alpha format is afDefined: every pixel
    // becomes colour1, then cells of cell x cell pixels become colour2, both
    // opaque, the top-left cell colour2 and the cells alternating along rows
    // and columns; cells at the right and bottom edges are cut. Colours are
    // 0xRRGGBB numbers, stored with blue in the lowest byte as the pixels
    // hold them. A cell size under 1 changes nothing.
    void FillCheckerboard(std::uint32_t colour1, std::uint32_t colour2, std::int32_t cell);

    // Raw pixel rows, top row first: the bitmap becomes width x height at 32,
    // 24 or 8 bits per pixel (pf32bit, pf24bit, pf8bit without a palette), or
    // 0 x 0 for any other bit count or a height of 0. Each row is read from
    // size / height bytes of pixels; with swapRedBlue the first and third
    // byte of every pixel are exchanged (alpha kept). No byte beyond size is
    // read; a longer row is cut to the bitmap's own.
    void LoadFromPixels(std::int32_t newWidth, std::int32_t newHeight, std::int32_t bitsPerPixel, const void* pixels,
                        std::uint64_t size, bool swapRedBlue);

    // A Windows BMP held in memory: 0x1003 when it loaded, 0 when it does not
    // decode (the bitmap is then left as it was).
    std::uint16_t LoadBmpFromMemory(const void* bytes, std::uint64_t size);

    // Makes the cache describe the BMP file image of size bytes at bytes
    // ('BM' file header, BITMAPINFOHEADER, bottom-up rows), without copying
    // it and without touching the bitmap's own pixels. 0x1003 when accepted:
    // the headers fit in size and agree ('BM', one plane, a file size field
    // at least the image size field, 1, 4, 8, 16, 24 or 32 bits, compression
    // at most 13), width and height are above 0, the rows (pixel offset +
    // height x stride) lie inside size, and the image size field equals
    // height x stride (or, with atLeast, is at least that). 0 otherwise, and
    // the cache is cleared. The cache then points into the caller's memory,
    // valid as long as that memory; UpdateScanlineCache lets it go.
    std::uint16_t AttachBmp(const void* bytes, std::uint64_t size, bool atLeast);

    // The picture inside uniform borders, rows counted from the top: Left,
    // Top, Right, Bottom inclusive. A line (a column tested from the left
    // and from the right, then a row from the top and from the bottom) is
    // uniform when at most maxOutsidePercent of its samples, taken every
    // step pixels along it, lie outside [low, high]: per channel (all of
    // red, green and blue must pass) or, with grey, by brightness
    // (B + G + R) / 3; an 8-bit pixel counts as its byte. All -1 when every
    // column or every row is uniform, or for a format other than 8, 24 or
    // 32 bits; all -2 when the content is narrower than minPercent of the
    // width or lower than minPercent of the height. The video frame hash
    // asks (0, 8, 2, false, 5, 40).
    TRect FindContentRect(std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent, bool grey,
                          std::int32_t step, std::int32_t minPercent) const;
    TRect FindContentRect8(std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent, std::int32_t step,
                           std::int32_t minPercent) const;
    TRect FindContentRectRgb(std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent, bool grey,
                             std::int32_t step, std::int32_t minPercent) const;
    // 24-bit and 32-bit pixels: whether the samples of the inclusive
    // rectangle (every stepX-th column from x0, every stepY-th row from y0)
    // lie in [low, high] enough, as above. The rectangle is clipped to the
    // bitmap; an empty one is uniform. Steps under 1 count as 1.
    bool IsRegionUniform(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t low,
                         std::int32_t high, std::int32_t maxOutsidePercent, std::int32_t stepX, std::int32_t stepY,
                         bool grey) const;

    // The densest band of bandWidth + 1 brightness levels {first, first +
    // bandWidth} among about targetSamples samples of the inclusive region
    // (x0 = -1: the central region, a quarter in from each side), and in
    // *share, when given, the percentage of the samples in it. The lowest
    // band wins a tie. 8-bit sampling leaves out the region's last column
    // and row. The region is clipped to the bitmap; with no sample (an empty
    // region, a format other than 8, 24 or 32 bits) the result is {0,
    // bandWidth} and the share 0. bandWidth is taken within 0 to 255.
    std::pair<std::int32_t, std::int32_t> GetDominantBandShare(std::int32_t bandWidth, std::int32_t targetSamples,
                                                               std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                                               std::int32_t y1, float* share) const;

    void LockCanvas() const { canvasLock_.lock(); }
    void UnlockCanvas() const { canvasLock_.unlock(); }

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
    void ClearCache();
    void UpdateDerivedCache();
    // Becomes format at newWidth x newHeight with the source's palette when
    // it has one; keeps the old pixels in kept when source is this bitmap.
    void TakeShapeOf(const TBitmapEx& source, TPixelFormat format, std::int32_t newWidth, std::int32_t newHeight,
                     std::vector<std::uint8_t>& kept);
    void TurnFrom(const TBitmapEx& source, int quarterTurns);

    TPixelFormat format_ = pfDevice;
    TAlphaFormat alphaFormat_ = afIgnored;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    QList<QRgb> palette_;
    std::vector<std::uint8_t> bits_; // the bottom row first
    mutable std::recursive_mutex canvasLock_;
};

// Identifies the data by its content (IdentifyFileFormat with the end-marker
// check, so a cut JPEG or PNG is refused) and decodes JPEG (0x1001), PNG
// (0x1002), BMP (0x1003) and GIF (0x1005) into the bitmap, taking its canvas
// lock around the assignment when lockCanvas is set. Returns the format code
// when the bitmap was filled; 0 for any other data (TIFF too) or when
// decoding fails, and the bitmap is then left as it was.
// wantedSide above 0: a JPEG is decoded by libjpeg-turbo at the smallest DCT
// scale (1/8 to 8/8) whose larger side is still at least wantedSide, as 24
// bits, so a large photo costs a fraction of its full decoding; when the
// library refuses it there, Qt's reader has its turn (a refusal met while
// the rows were read leaves the bitmap empty). Other formats ignore it.
std::uint16_t LoadImageFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas,
                                  std::int32_t wantedSide = 0);

// The single-format loaders behind it; the same contract for their format. A
// PNG loses its transparency: the colours stay, the alpha channel goes.
std::uint16_t LoadJpegFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);
std::uint16_t LoadPngFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);
std::uint16_t LoadGifFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas);

// Writes the bitmap to path as a baseline JPEG (no progressive encoding) of
// the given quality (1 to 100; values outside are taken to the nearest),
// under the bitmap's canvas lock. The file is written through a temporary
// and a rename, so a failure leaves no partial file; it throws ExceptionEx
// (with the system error code of a failed write), as it does for an empty
// bitmap or one of no 8, 24 or 32 bits per pixel.
void SaveBitmapAsJpeg(const TBitmapEx& bitmap, const QString& path, std::int32_t quality);

// The destination becomes width x height in the source's format (and
// palette), the source drawn stretched over it, nearest neighbour. With
// lockCanvases the source's canvas and then the destination's are locked
// around the drawing.
void StretchBitmap(TBitmapEx& destination, const TBitmapEx& source, std::int32_t width, std::int32_t height,
                   bool lockCanvases);

// Blends the source rectangle over the destination rectangle (both inclusive;
// a left of -1 means the whole bitmap), stretched when their sizes differ:
// the source's 32-bit pixels are taken as premultiplied by their alpha and
// drawn source-over, so dst = src + (1 - alpha) x dst per channel (alpha too);
// pixels of 8 or 24 bits are opaque. Both canvases are locked, the
// destination's first. False, with nothing drawn, when a rectangle is empty,
// the source rectangle reaches outside the source, or the destination is not
// 24 or 32 bits per pixel; the destination rectangle is clipped to the
// destination.
bool AlphaBlendBitmap(TBitmapEx& destination, const TBitmapEx& source, std::int32_t destLeft, std::int32_t destTop,
                      std::int32_t destRight, std::int32_t destBottom, std::int32_t sourceLeft, std::int32_t sourceTop,
                      std::int32_t sourceRight, std::int32_t sourceBottom);

// Fills (0, 0) to (right, bottom), right and bottom excluded, with colour1,
// then cells of cell x cell pixels with colour2 in the pattern of
// FillCheckerboard (the top-left cell colour2), cut at the edges. Colours are
// the program's TColor values. A cell size under 1 draws colour1 alone.
void DrawCheckerboard(QPainter& canvas, std::int32_t right, std::int32_t bottom, TColor colour1, TColor colour2,
                      std::int32_t cell);

// The largest rectangle of the source's aspect inside a destination of
// destWidth x destHeight, centred, inclusive: the whole destination when the
// two aspects differ by less than 0.01; all 0 when any size is 0 or less.
TRect GetAspectFitRect(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destWidth,
                       std::int32_t destHeight);
