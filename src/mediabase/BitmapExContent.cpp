// The frame analyses of the bitmap class: the content rectangle inside
// uniform borders and the share of the densest brightness band. Both read
// the pixels through the scanline cache (an attached BMP too) and sample
// rather than read every pixel.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mediabase/BitmapEx.h"

namespace {

constexpr TRect kNoContent{-1, -1, -1, -1};
constexpr TRect kTooSmall{-2, -2, -2, -2};

inline bool InRange(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

inline std::int32_t Brightness(const std::uint8_t* pixel)
{
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
}

// Whether at most maxOutsidePercent of n samples lie outside, in whole percent.
inline bool FewOutside(std::int64_t n, std::int64_t inside, std::int32_t maxOutsidePercent)
{
    return n <= 0 || (n - inside) * 100 / n <= maxOutsidePercent;
}

// The six steps shared by the 8-bit and the colour search: the first
// non-uniform column from the left and from the right, the width test, then
// the same for rows from the top and from the bottom, and the height test.
template <class ColumnUniform, class RowUniform>
TRect SearchContent(std::int32_t w, std::int32_t h, std::int32_t minPercent, ColumnUniform columnUniform,
                    RowUniform rowUniform)
{
    std::int32_t left = 0;
    while (left < w && columnUniform(left))
        ++left;
    if (left >= w)
        return kNoContent;
    std::int32_t right = w - 1;
    while (right > left && columnUniform(right))
        --right;
    if (right - left + 1 < std::int64_t(w) * minPercent / 100)
        return kTooSmall;
    std::int32_t top = 0;
    while (top < h && rowUniform(top))
        ++top;
    if (top >= h)
        return kNoContent;
    std::int32_t bottom = h - 1;
    while (bottom > top && rowUniform(bottom))
        --bottom;
    if (bottom - top + 1 < std::int64_t(h) * minPercent / 100)
        return kTooSmall;
    return TRect{left, top, right, bottom};
}

} // namespace

TRect TBitmapEx::FindContentRect(std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent, bool grey,
                                 std::int32_t step, std::int32_t minPercent) const
{
    switch (bytesPerPixel) {
    case 1:
        return FindContentRect8(low, high, maxOutsidePercent, step, minPercent);
    case 3:
    case 4:
        return FindContentRectRgb(low, high, maxOutsidePercent, grey, step, minPercent);
    default:
        return kNoContent;
    }
}

TRect TBitmapEx::FindContentRect8(std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent,
                                  std::int32_t step, std::int32_t minPercent) const
{
    if (bytesPerPixel != 1 || scanBase == nullptr)
        return kNoContent;
    const std::int64_t s = std::max(step, 1);
    const std::int64_t rowStride = stride;
    const std::uint8_t* const base = scanBase;
    const std::int32_t w = width;
    const std::int32_t h = height;
    const auto line = [&](const std::uint8_t* first, std::int64_t length, std::int64_t pitch) {
        std::int64_t n = 0;
        std::int64_t inside = 0;
        for (std::int64_t i = 0; i < length; i += s, ++n)
            inside += InRange(first[i * pitch], low, high) ? 1 : 0;
        return FewOutside(n, inside, maxOutsidePercent);
    };
    // Column x from the top row down: addresses fall by the stride.
    const auto column = [&](std::int32_t x) { return line(base + (h - 1) * rowStride + x, h, -rowStride); };
    const auto row = [&](std::int32_t y) { return line(base + (h - 1 - y) * rowStride, w, 1); };
    return SearchContent(w, h, minPercent, column, row);
}

TRect TBitmapEx::FindContentRectRgb(std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent, bool grey,
                                    std::int32_t step, std::int32_t minPercent) const
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || scanBase == nullptr)
        return kNoContent;
    const std::int32_t s = std::max(step, 1);
    const std::int32_t w = width;
    const std::int32_t h = height;
    const auto column = [&](std::int32_t x) {
        return IsRegionUniform(x, 0, x, h - 1, low, high, maxOutsidePercent, 1, s, grey);
    };
    const auto row = [&](std::int32_t y) {
        return IsRegionUniform(0, y, w - 1, y, low, high, maxOutsidePercent, s, 1, grey);
    };
    return SearchContent(w, h, minPercent, column, row);
}

bool TBitmapEx::IsRegionUniform(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                std::int32_t low, std::int32_t high, std::int32_t maxOutsidePercent,
                                std::int32_t stepX, std::int32_t stepY, bool grey) const
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || scanBase == nullptr)
        return true;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, widthM1);
    y1 = std::min(y1, heightM1);
    if (x1 < x0 || y1 < y0)
        return true;
    const std::int64_t sx = std::max(stepX, 1);
    const std::int64_t sy = std::max(stepY, 1);
    const std::int64_t n = ((std::int64_t(x1) - x0) / sx + 1) * ((std::int64_t(y1) - y0) / sy + 1);
    const std::int64_t pixel = bytesPerPixel;
    const std::int64_t rowStride = stride;
    // v in [low, high] as one unsigned compare; nothing is inside when low > high.
    const std::uint32_t span = std::uint32_t(high) - std::uint32_t(low);
    const auto in = [low, span, empty = low > high](std::int32_t v) {
        return !empty && std::uint32_t(v) - std::uint32_t(low) <= span ? 1 : 0;
    };
    if (grey) {
        std::int64_t inside = 0;
        for (std::int64_t y = y0; y <= y1; y += sy) {
            const std::uint8_t* row = scanBase + (heightM1 - y) * rowStride;
            for (std::int64_t x = x0; x <= x1; x += sx)
                inside += in(Brightness(row + x * pixel));
        }
        return FewOutside(n, inside, maxOutsidePercent);
    }
    std::int64_t inRed = 0;
    std::int64_t inGreen = 0;
    std::int64_t inBlue = 0;
    for (std::int64_t y = y0; y <= y1; y += sy) {
        const std::uint8_t* row = scanBase + (heightM1 - y) * rowStride;
        for (std::int64_t x = x0; x <= x1; x += sx) {
            const std::uint8_t* p = row + x * pixel;
            inBlue += in(p[0]);
            inGreen += in(p[1]);
            inRed += in(p[2]);
        }
    }
    // Red, green, blue: the first channel with too many outside decides.
    return FewOutside(n, inRed, maxOutsidePercent) && FewOutside(n, inGreen, maxOutsidePercent) &&
           FewOutside(n, inBlue, maxOutsidePercent);
}

std::pair<std::int32_t, std::int32_t> TBitmapEx::GetDominantBandShare(std::int32_t bandWidth,
                                                                      std::int32_t targetSamples, std::int32_t x0,
                                                                      std::int32_t y0, std::int32_t x1,
                                                                      std::int32_t y1, float* share) const
{
    const std::int32_t k = std::clamp(bandWidth, 0, 255);
    if (x0 == -1) {
        x0 = width / 4;
        y0 = height / 4;
        x1 = x0 + halfWidth;
        y1 = y0 + halfHeight;
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, widthM1);
    y1 = std::min(y1, heightM1);

    std::uint32_t histogram[256] = {};
    if (x1 >= x0 && y1 >= y0 && scanBase != nullptr &&
        (bytesPerPixel == 1 || bytesPerPixel == 3 || bytesPerPixel == 4)) {
        // About targetSamples samples on a square grid over the region.
        const float w = float(std::int64_t(x1) - x0 + 1);
        const float h = float(std::int64_t(y1) - y0 + 1);
        const float q = w / std::sqrt(w * float(targetSamples) / h);
        std::int64_t step = 1;
        if (!(q < float(1 << 30)))
            step = std::int64_t(1) << 30; // no target: one sample
        else if (q > 1.0f)
            step = std::lround(q);
        const std::int64_t rowStride = stride;
        if (bytesPerPixel == 1) {
            // The region's last column and row are left out here.
            for (std::int64_t y = y0; y < y1; y += step) {
                const std::uint8_t* row = scanBase + (heightM1 - y) * rowStride;
                for (std::int64_t x = x0; x < x1; x += step)
                    ++histogram[row[x]];
            }
        } else {
            const std::int64_t pixel = bytesPerPixel;
            for (std::int64_t y = y0; y <= y1; y += step) {
                const std::uint8_t* row = scanBase + (heightM1 - y) * rowStride;
                for (std::int64_t x = x0; x <= x1; x += step)
                    ++histogram[Brightness(row + x * pixel)];
            }
        }
    }

    // Windows [f, f + k] from f = 0 up to [255 - k, 255]; the lowest of the
    // densest wins.
    std::uint64_t total = 0;
    for (const std::uint32_t count : histogram)
        total += count;
    std::uint64_t inside = 0;
    for (std::int32_t level = 0; level <= k; ++level)
        inside += histogram[level];
    std::uint64_t best = inside;
    std::int32_t first = 0;
    for (std::int32_t f = 0; f + k < 255; ++f) {
        inside = inside - histogram[f] + histogram[f + k + 1];
        if (inside > best) {
            best = inside;
            first = f + 1;
        }
    }
    if (share != nullptr)
        *share = total == 0 ? 0.0f : float(best) * 100.0f / float(total);
    return {first, first + k};
}
