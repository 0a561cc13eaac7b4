#include "fingerprint/LuminanceSampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "fingerprint/ImageHash.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"

namespace {

constexpr int kCells = 24;

// Ten times the luminance of a colour pixel (blue, green, red), or the byte.
template <int Bytes>
inline std::uint32_t SampleValue(const std::uint8_t* p)
{
    if constexpr (Bytes == 1)
        return p[0];
    else
        return 3u * p[2] + 6u * p[1] + p[0];
}

inline const std::uint8_t* RowAt(const TLuminanceSampler& s, std::int32_t y)
{
    return s.Pixels + static_cast<std::ptrdiff_t>(y) * s.RowStride;
}

inline void CountMean(TLuminanceSampler& s, std::uint32_t mean)
{
    if (mean <= 255)
        ++s.Histogram[mean / 4];
}

template <int Bytes>
std::uint32_t SampleWholeCell(TLuminanceSampler& s, const sGridCell& cell)
{
    const std::int32_t cs = cell.ColumnStep;
    const std::int32_t rs = cell.RowStep;
    std::uint32_t sum = 0;
    for (std::int32_t y = cell.ITop; y < cell.IBottom; y += rs) {
        const std::uint8_t* p = RowAt(s, y) + static_cast<std::ptrdiff_t>(cell.ILeft) * Bytes;
        for (std::int32_t x = cell.ILeft; x < cell.IRight; x += cs, p += static_cast<std::ptrdiff_t>(cs) * Bytes)
            sum += SampleValue<Bytes>(p);
    }
    const auto rowsTaken = static_cast<std::uint32_t>(std::ceil(static_cast<float>(cell.IBottom - cell.ITop) / rs));
    const auto colsTaken = static_cast<std::uint32_t>(std::ceil(static_cast<float>(cell.IRight - cell.ILeft) / cs));
    const std::uint32_t samples = rowsTaken * colsTaken;
    if (samples > 0)
        CountMean(s, Bytes == 1 ? sum / samples : sum / (10 * samples));
    return sum;
}

// Fraction of x beyond its truncation; the first weight is 1 - fraction and
// the last the fraction itself, 1 when the fraction is 0.
inline float Fraction(float x)
{
    return x - std::trunc(x);
}

template <int Bytes>
std::uint32_t SampleWeightedCell(TLuminanceSampler& s, const sGridCell& cell)
{
    const std::int32_t cs = cell.ColumnStep;
    const std::int32_t rs = cell.RowStep;
    const auto firstCol = static_cast<std::int32_t>(std::trunc(cell.Left));
    const auto firstRow = static_cast<std::int32_t>(std::trunc(cell.Top));
    // Bounded by the buffer, which float rounding of the corners never reaches.
    const std::int32_t lastCol = std::min(static_cast<std::int32_t>(std::ceil(cell.Right)), s.Width - 1);
    const std::int32_t lastRow = std::min(static_cast<std::int32_t>(std::ceil(cell.Bottom)), s.Height - 1);
    const float fl = Fraction(cell.Left);
    const float ft = Fraction(cell.Top);
    const float fr = Fraction(cell.Right);
    const float fb = Fraction(cell.Bottom);
    const float firstColWeight = fl == 0.0f ? 1.0f : 1.0f - fl;
    const float firstRowWeight = ft == 0.0f ? 1.0f : 1.0f - ft;
    const float lastColWeight = fr == 0.0f ? 1.0f : fr;
    const float lastRowWeight = fb == 0.0f ? 1.0f : fb;

    std::uint32_t sum = 0;
    for (std::int32_t y = firstRow; y <= lastRow; y += rs) {
        const std::uint8_t* row = RowAt(s, y);
        std::uint32_t rowSum = 0;
        for (std::int32_t x = firstCol; x <= lastCol; x += cs) {
            std::uint32_t v = SampleValue<Bytes>(row + static_cast<std::ptrdiff_t>(x) * Bytes);
            if (x == firstCol)
                v = static_cast<std::uint32_t>(static_cast<float>(v) * firstColWeight);
            else if (x == lastCol)
                v = static_cast<std::uint32_t>(static_cast<float>(v) * lastColWeight);
            rowSum += v;
        }
        if (y == firstRow)
            rowSum = static_cast<std::uint32_t>(static_cast<float>(rowSum) * firstRowWeight);
        else if (y == lastRow)
            rowSum = static_cast<std::uint32_t>(static_cast<float>(rowSum) * lastRowWeight);
        sum += rowSum;
    }
    const float nominal = cell.CellWidth * cell.CellHeight / static_cast<float>(rs * cs);
    const double mean = Bytes == 1 ? sum / static_cast<double>(nominal) : sum / (nominal * 10.0);
    if (mean < 256.0)
        CountMean(s, static_cast<std::uint32_t>(mean));
    return sum;
}

} // namespace

std::uint32_t SampleWholeCell8(TLuminanceSampler& sampler, const sGridCell& cell)
{
    return SampleWholeCell<1>(sampler, cell);
}

std::uint32_t SampleWholeCell24(TLuminanceSampler& sampler, const sGridCell& cell)
{
    return SampleWholeCell<3>(sampler, cell);
}

std::uint32_t SampleWholeCell32(TLuminanceSampler& sampler, const sGridCell& cell)
{
    return SampleWholeCell<4>(sampler, cell);
}

std::uint32_t SampleWeightedCell8(TLuminanceSampler& sampler, const sGridCell& cell)
{
    return SampleWeightedCell<1>(sampler, cell);
}

std::uint32_t SampleWeightedCell24(TLuminanceSampler& sampler, const sGridCell& cell)
{
    return SampleWeightedCell<3>(sampler, cell);
}

std::uint32_t SampleWeightedCell32(TLuminanceSampler& sampler, const sGridCell& cell)
{
    return SampleWeightedCell<4>(sampler, cell);
}

bool InitLuminanceSampling(TLuminanceSampler& sampler, const std::uint8_t* pixels, std::int32_t rowStride,
                           std::int32_t bitsPerPixel, std::int32_t width, std::int32_t height, std::int32_t rotation,
                           std::int32_t codecId, const TMediaInfo* mediaInfo)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return true;
    sampler.Pixels = pixels;
    sampler.RowStride = rowStride;
    sampler.BitsPerPixel = bitsPerPixel;
    sampler.BytesPerPixel = bitsPerPixel / 8;
    sampler.Width = width;
    sampler.Height = height;
    std::fill(std::begin(sampler.Histogram), std::end(sampler.Histogram), 0u);
    if (mediaInfo != nullptr) {
        sampler.SourceWidth = static_cast<std::int32_t>(mediaInfo->Width);
        sampler.SourceHeight = static_cast<std::int32_t>(mediaInfo->Height);
        sampler.SourceRotation = mediaInfo->RotationAngle;
        sampler.SourceBitDepth = static_cast<std::int32_t>(mediaInfo->BitDepth);
        sampler.SourceCodecId = mediaInfo->Codec;
    } else {
        sampler.SourceWidth = width;
        sampler.SourceHeight = height;
        sampler.SourceRotation = rotation;
        sampler.SourceBitDepth = bitsPerPixel;
        sampler.SourceCodecId = codecId;
    }
    return false;
}

void LuminanceBorders(std::int32_t width, std::int32_t height, std::int32_t percent, std::int32_t mode,
                      std::int32_t& borderX, std::int32_t& borderY)
{
    // 64-bit products: a percent far above 100 must not overflow before the clamp.
    const std::int64_t p = std::max(percent, 0);
    std::int64_t bx;
    std::int64_t by;
    if (mode == 2) {
        bx = by = std::int64_t(std::max(width, height)) * p / 100;
    } else if (mode == 1) {
        bx = by = std::int64_t(std::min(width, height)) * p / 100;
    } else {
        bx = p * width / 100;
        by = p * height / 100;
    }
    if (width - 2 * bx < kCells)
        bx = (width - kCells) >> 1;
    if (height - 2 * by < kCells)
        by = (height - kCells) >> 1;
    borderX = static_cast<std::int32_t>(bx);
    borderY = static_cast<std::int32_t>(by);
}

bool ComputeLuminanceGrid(TLuminanceSampler& sampler, std::int32_t angle)
{
    TImageHash* hash = sampler.ImageHash;
    const std::int32_t w = sampler.Width;
    const std::int32_t h = sampler.Height;
    const std::int32_t bytes = sampler.BytesPerPixel;
    if (hash == nullptr || hash->grid.rows != kCells || hash->grid.cols != kCells || sampler.Pixels == nullptr ||
        w < kCells || h < kCells || (bytes != 1 && bytes != 3 && bytes != 4) ||
        std::abs(std::int64_t(sampler.RowStride)) < std::int64_t(w) * bytes)
        return true;

    std::int32_t bx;
    std::int32_t by;
    LuminanceBorders(w, h, sampler.BorderPercent, sampler.BorderMode, bx, by);
    const std::int32_t iw = w - 2 * bx;
    const std::int32_t ih = h - 2 * by;
    sampler.ColumnStep = iw - 1 < 1103 ? 1 : iw / 1080;
    sampler.RowStep = ih - 1 < 1103 ? 1 : ih / 1080;
    const bool whole = iw - 1 >= 999 && ih - 1 >= 999;
    sampler.WholeCellSampler = nullptr;
    sampler.WeightedCellSampler = nullptr;
    CellSampler sample;
    if (whole)
        sample = sampler.WholeCellSampler = bytes == 1 ? SampleWholeCell8 : bytes == 3 ? SampleWholeCell24 : SampleWholeCell32;
    else
        sample = sampler.WeightedCellSampler =
            bytes == 1 ? SampleWeightedCell8 : bytes == 3 ? SampleWeightedCell24 : SampleWeightedCell32;

    sGridCell cell{};
    cell.ColumnStep = sampler.ColumnStep;
    cell.RowStep = sampler.RowStep;
    cell.InnerWidth = iw;
    cell.InnerHeight = ih;
    cell.Cells = kCells;
    cell.LastInnerColumn = iw - 1;
    cell.LastInnerRow = ih - 1;
    cell.LastCell = kCells - 1;
    cell.CellWidth = static_cast<float>(iw) / 24.0f;
    cell.CellHeight = static_cast<float>(ih) / 24.0f;
    const float cw = cell.CellWidth;
    const float ch = cell.CellHeight;
    sMatrix<std::int32_t>& grid = hash->grid;

    if (whole) {
        // Each cell starts where the previous one ended; the ends are
        // truncated from products formed in extended precision.
        std::int32_t top = by;
        for (std::int32_t i = 0; i < kCells; ++i) {
            const auto bottom = std::min(static_cast<std::int32_t>(by + static_cast<long double>(ch) * (i + 1)), by + ih);
            std::int32_t left = bx;
            for (std::int32_t j = 0; j < kCells; ++j) {
                const auto right = std::min(static_cast<std::int32_t>(bx + static_cast<long double>(cw) * (j + 1)), bx + iw);
                cell.Row = i;
                cell.Column = j;
                cell.ILeft = left;
                cell.ITop = top;
                cell.IRight = right;
                cell.IBottom = bottom;
                grid[i][j] = static_cast<std::int32_t>(sample(sampler, cell));
                left = right;
            }
            top = bottom;
        }
    } else {
        const auto fx = static_cast<float>(bx);
        const auto fy = static_cast<float>(by);
        for (std::int32_t i = 0; i < kCells; ++i) {
            cell.Top = fy + ch * static_cast<float>(i);
            cell.Bottom = fy + (i == kCells - 1 ? static_cast<float>(ih - 1) : ch * static_cast<float>(i + 1) - 1.0f);
            for (std::int32_t j = 0; j < kCells; ++j) {
                cell.Row = i;
                cell.Column = j;
                cell.Left = fx + cw * static_cast<float>(j);
                cell.Right = fx + (j == kCells - 1 ? static_cast<float>(iw - 1) : cw * static_cast<float>(j + 1) - 1.0f);
                grid[i][j] = static_cast<std::int32_t>(sample(sampler, cell));
            }
        }
    }

    // The rows were presented top first: the angle is applied as the EXIF
    // orientation it stands for.
    if (angle == 90 || angle == 180 || angle == 270)
        OrientLuminanceGrid(grid, AngleToOrientation(angle));
    return false;
}

void OrientLuminanceGrid(sMatrix<std::int32_t>& grid, std::uint32_t orientation)
{
    const int n = grid.rows;
    if (n < 2 || grid.cols != n)
        return;
    switch (orientation) {
    case 3:
        RotateMatrix180(grid);
        break;
    case 6: // shown turned a quarter clockwise
        RotateMatrix90(grid);
        break;
    case 8: // shown turned a quarter counter-clockwise
        RotateMatrix270(grid);
        break;
    case 5: // mirrored about the diagonal from the top left: row r shows column r
        for (int r = 0; r < n; ++r)
            for (int c = r + 1; c < n; ++c)
                std::swap(grid[r][c], grid[c][r]);
        break;
    case 7: // mirrored about the other diagonal
        for (int r = 0; r < n; ++r)
            for (int c = 0; r + c < n - 1; ++c)
                std::swap(grid[r][c], grid[n - 1 - c][n - 1 - r]);
        break;
    default:
        break;
    }
}

void HistogramSignature(const std::uint32_t (&histogram)[64], std::uint32_t* words)
{
    std::uint32_t sum = 0;
    for (std::uint32_t bin : histogram)
        sum += bin;
    const std::uint32_t mean = sum / 64;
    words[0] = 0;
    words[1] = 0;
    for (int j = 0; j < 64; ++j)
        if (histogram[j] >= mean)
            words[j / 32] |= std::uint32_t(1) << (j % 32);
}
