#pragma once

// The video frame hash: one decoded frame, held as a BMP file image in
// memory, becomes a 32-bit perceptual hash with a quality mark, and on request
// a verdict on whether it is blank (nearly all of one brightness).
//
// The hash looks only inside the frame's content box (uniform borders such as
// black bars are cut off), sums the box into a 16 x 16 grid of cell
// brightness sums (so the frame size does not matter), turns the grid by the
// stream's rotation, and sets each bit by comparing a DCT coefficient with a
// sixteenth of the sum of its aligned 4 x 4 block of coefficients (so global
// brightness and contrast do not matter).
//
// Every decoder object is a TVideoHash (its base). One per thread, never
// shared; nothing is allocated per frame: the frame bitmap is attached to the
// caller's BMP, not copied, and the grids are made once.

#include <cstdint>
#include <memory>

#include "fingerprint/Dct2d.h"
#include "fingerprint/Matrix.h"

class TBitmapEx;
class TScanItem;

// The result of one frame. The caller sets it to {0, 0, -1} before each frame.
struct VideoSubHash
{
    std::uint32_t Hash = 0;    // 0xFEFEFEFE means that there is no hash
    std::uint32_t Quality = 0; // 0 not computed, 1 usable, 2 unusable
    std::int32_t Blank = -1;   // -1 not tested, 0 not blank, 1 blank
};

constexpr std::uint32_t kNoVideoHash = 0xFEFEFEFE;

// The quality of a packed hash: 1 (usable) when more than 3 of its bits are
// set and more than 3 clear, unless it is 0xFEFEFEFE; else 2.
std::uint32_t VideoHashQuality(std::uint32_t hash);

// One cell of the grid in frame coordinates (rows from the top): the first
// and last pixel touched as floats, fractional edges weighing what they
// cover, and the sampling steps.
struct sVideoCell
{
    float x0, y0, x1, y1;
    std::int32_t sx, sy;
};

// The 16 x 16 DCT with the cell grid (its input, [row][column], row 0 the
// top) and the bit grid (one byte, 0 or 1, per coefficient; coefficient
// (u, v) is output row u, the vertical frequency, and column v).
class TVideoDct : public TDct2d
{
public:
    TVideoDct();
    ~TVideoDct() override;

    // Turns the cell grid in place by 90, 180 or 270 degrees clockwise (any
    // other rotation leaves it), transforms it into output, marks the bits
    // and packs the 32 bits of the 6 x 6 low-frequency corner (the DC term
    // and (4, 5), (5, 4), (5, 5) left out). A flat grid sets no bit.
    std::uint32_t ComputeHash(std::int32_t rotation);

    sMatrix<std::int32_t> cells;
    sMatrix<std::uint8_t> bits;

private:
    sMatrix<std::int32_t> centred_; // the cells less their mean, the transform's input
};

class TVideoHash
{
public:
    TVideoHash();
    ~TVideoHash();

    TVideoHash(const TVideoHash&) = delete;
    TVideoHash& operator=(const TVideoHash&) = delete;

    // The video about to be sampled: its scan item (not owned) and duration.
    void Init(TScanItem* item, std::int32_t durationMs);

    // bmp: the whole BMP file image of bmpSize bytes ('BM' file header,
    // BITMAPINFOHEADER, bottom-up rows), 8 or 24 bits per pixel (B, G, R),
    // read in place and not kept. rotation: the stream's rotation in degrees;
    // 90, 180 and 270 turn the grid, any other value does not.
    // - A BMP that is refused, of another depth, or whose content box is
    //   missing (every line uniform, or the content under 40 % of the width
    //   or height) sets Quality 2 and nothing else, whatever is asked.
    // - testBlank: Blank = 1 when more than 92 % of about 1000 samples of the
    //   content box fall into one band of 21 brightness levels, else 0.
    // - computeHash: Hash, and Quality 1 when 4 to 28 bits are set and the
    //   hash is not 0xFEFEFEFE, else 2.
    void HashFrame(const void* bmp, std::uint64_t bmpSize, std::int32_t rotation, VideoSubHash& result,
                   bool testBlank, bool computeHash);

    // The cell's area-weighted brightness sum on the attached frame: the
    // byte of 8-bit pixels, 3R + 6G + B of 24-bit ones, every sx-th column
    // and sy-th row from the cell's first. The cell must lie in the frame.
    std::int32_t CellSum8(const sVideoCell& cell) const;
    std::int32_t CellSum24(const sVideoCell& cell) const;

    std::unique_ptr<TVideoDct> engine;
    std::unique_ptr<TBitmapEx> frame; // attached to the frame at hand during HashFrame only
    TScanItem* scanItem = nullptr;
    std::int32_t durationMs = 0;
    std::int32_t bytesPerPixel = 0; // of the last frame: 1 or 3 (0 when refused)
};
