#pragma once

// The luminance grid: a decoded picture, taken inside a border, becomes the
// 24 x 24 grid of the worker's image hash (per cell the sum of the sampled
// values: 3R + 6G + B for colour pixels, the byte for 8-bit ones), and the
// mean luminance of every cell is counted into a 64-bin histogram.
//
// A decoder describes its pixel rows to the sampler (InitLuminanceSampling, or
// the same fields set directly) and runs ComputeLuminanceGrid. The first row
// of the buffer is grid row 0, and every decoder presents the top row of the
// picture first; the row stride may be negative. Colour pixels are blue,
// green, red (and alpha, ignored, for 32 bits).
//
// Inner sides of at least 1000 pixels are taken with whole-pixel cells and
// integer sums; smaller ones with area-weighted cells, so a pixel that
// straddles two cells gives each its covered fraction. Sides above 1103
// pixels are sub-sampled with a step of side / 1080.
//
// One sampler per worker thread; it writes only its own image hash.

#include <cstdint>

#include "fingerprint/Matrix.h"

class TImageHash;
class TMediaInfo;
struct TLuminanceSampler;
struct sGridCell;

// A cell sampler: the cell's sum; counts the cell's mean into the histogram.
using CellSampler = std::uint32_t (*)(TLuminanceSampler& sampler, const sGridCell& cell);

struct TLuminanceSampler
{
    TImageHash* ImageHash = nullptr;     // its grid receives the cells; not owned
    const std::uint8_t* Pixels = nullptr; // first byte of the first row to sample
    std::int32_t RowStride = 0;          // bytes from one row to the next; may be negative
    std::uint32_t Histogram[64] = {};    // bin k: cells of mean luminance 4k to 4k + 3
    std::int32_t BitsPerPixel = 0;       // 8, 24 or 32
    std::int32_t BytesPerPixel = 0;      // 1, 3 or 4
    std::int32_t BorderPercent = 0;      // border left out, percent; a negative value counts as 0
    // 1: percent of the smaller side for all borders; 2: of the larger side;
    // any other: of the width left and right, of the height top and bottom.
    std::int32_t BorderMode = 0;
    std::int32_t Width = 0;              // pixels per row of the buffer
    std::int32_t Height = 0;             // rows of the buffer
    // Facts of the source picture, carried to the caller; the grid does not use them.
    std::int32_t SourceWidth = 0;
    std::int32_t SourceHeight = 0;
    std::int32_t SourceRotation = 0;     // degrees; 0x7FFF when unknown
    std::int32_t SourceBitDepth = 0;
    std::int32_t SourceCodecId = 0;      // AVCodecID
    // Set by ComputeLuminanceGrid.
    std::int32_t ColumnStep = 0;
    std::int32_t RowStep = 0;
    CellSampler WholeCellSampler = nullptr;    // chosen by the last computation, else null
    CellSampler WeightedCellSampler = nullptr; // chosen by the last computation, else null
};

// A cell of the grid as the cell samplers see it: the corners as floats for
// the weighted samplers (right and bottom name the last pixel touched), as
// integers for the whole-pixel ones (right and bottom excluded).
struct sGridCell
{
    float Left, Top, Right, Bottom;
    std::int32_t ILeft, ITop, IRight, IBottom;
    std::int32_t ColumnStep, RowStep;
    std::int32_t Row, Column;
    std::int32_t InnerWidth, InnerHeight;
    std::int32_t Cells;              // 24
    std::int32_t LastInnerColumn;    // inner width - 1
    std::int32_t LastInnerRow;       // inner height - 1
    std::int32_t LastCell;           // 23
    float CellWidth, CellHeight;
};

// Describes a buffer: true (refused, nothing changed) unless bitsPerPixel is
// 8, 24 or 32. Clears the histogram; the source facts come from the media
// record when one is given (its width, height, rotation, bit depth, codec),
// else from the arguments.
bool InitLuminanceSampling(TLuminanceSampler& sampler, const std::uint8_t* pixels, std::int32_t rowStride,
                           std::int32_t bitsPerPixel, std::int32_t width, std::int32_t height, std::int32_t rotation,
                           std::int32_t codecId, const TMediaInfo* mediaInfo);

// Fills the image hash's grid and the histogram from the described buffer,
// then turns the grid to hold the picture as it is shown: angle is its
// rotation angle as the media record keeps it (OrientationToAngle's: 90 for
// the EXIF orientation 8, 180 for 3, 270 for 6), and the grid goes through
// OrientLuminanceGrid with that orientation; any other angle leaves it.
// True (refused, grid and histogram untouched) when the sampler has no image
// hash with a 24 x 24 grid, no pixels, a buffer under 24 x 24 pixels, a pixel
// size other than 1, 3 or 4 bytes, or rows shorter than a row's pixels.
bool ComputeLuminanceGrid(TLuminanceSampler& sampler, std::int32_t angle);

// Turns a square grid whose row 0 is the top of the picture as stored so that
// it holds the picture as its EXIF orientation shows it: 3 a half turn, 6 a
// quarter turn clockwise, 8 counter-clockwise, 5 and 7 those quarter turns
// mirrored (about the diagonal from the top left, about the other one). 1, 2
// and 4 keep the picture upright and leave the grid as stored (the mirrored
// variants of the hash pair 2 and 4), as does any other value.
void OrientLuminanceGrid(sMatrix<std::int32_t>& grid, std::uint32_t orientation);

// The borders left out of a width x height picture: horizontal (left and
// right) and vertical (top and bottom), shrunk so that the inner sides stay at
// least 24 pixels. width and height at least 24.
void LuminanceBorders(std::int32_t width, std::int32_t height, std::int32_t percent, std::int32_t mode,
                      std::int32_t& borderX, std::int32_t& borderY);

// The six cell samplers.
std::uint32_t SampleWholeCell8(TLuminanceSampler& sampler, const sGridCell& cell);
std::uint32_t SampleWholeCell24(TLuminanceSampler& sampler, const sGridCell& cell);
std::uint32_t SampleWholeCell32(TLuminanceSampler& sampler, const sGridCell& cell);
std::uint32_t SampleWeightedCell8(TLuminanceSampler& sampler, const sGridCell& cell);
std::uint32_t SampleWeightedCell24(TLuminanceSampler& sampler, const sGridCell& cell);
std::uint32_t SampleWeightedCell32(TLuminanceSampler& sampler, const sGridCell& cell);

// Words 0-1 of the ImageHashBlock from the 64 bins: m = (sum of the bins) / 64,
// truncated; bit j set when bin j holds at least m.
void HistogramSignature(const std::uint32_t (&histogram)[64], std::uint32_t* words);
