#include "common/ImageFixtures.h"

#include <algorithm>
#include <random>
#include <vector>

#include <QBuffer>

namespace testutil {

namespace {

// One channel on a square of side 2^k + 1, scaled to 0..255.
std::vector<float> DiamondSquare(int side, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> map(static_cast<std::size_t>(side) * side, 0.0f);
    auto at = [&](int x, int y) -> float& { return map[static_cast<std::size_t>(y) * side + x]; };
    at(0, 0) = unit(rng);
    at(side - 1, 0) = unit(rng);
    at(0, side - 1) = unit(rng);
    at(side - 1, side - 1) = unit(rng);
    float scale = 1.0f;
    for (int step = side - 1; step > 1; step /= 2, scale *= 0.58f) {
        const int half = step / 2;
        for (int y = half; y < side; y += step)
            for (int x = half; x < side; x += step)
                at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                            at(x + half, y + half)) / 4 + scale * unit(rng);
        for (int y = 0; y < side; y += half)
            for (int x = (y / half) % 2 == 0 ? half : 0; x < side; x += step) {
                float sum = 0.0f;
                int count = 0;
                if (x >= half) { sum += at(x - half, y); ++count; }
                if (x + half < side) { sum += at(x + half, y); ++count; }
                if (y >= half) { sum += at(x, y - half); ++count; }
                if (y + half < side) { sum += at(x, y + half); ++count; }
                at(x, y) = sum / count + scale * unit(rng);
            }
    }
    const auto [low, high] = std::minmax_element(map.begin(), map.end());
    const float lo = *low;
    const float range = std::max(*high - lo, 1e-6f);
    for (float& v : map)
        v = (v - lo) * 255.0f / range;
    return map;
}

} // namespace

sMatrix<std::int32_t> RandomGrid(int n, std::uint32_t seed, std::int32_t maxValue)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::int32_t> value(0, maxValue);
    sMatrix<std::int32_t> x(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            x[r][c] = value(rng);
    return x;
}

QByteArray EncodedImage(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QImage PlasmaImage(int width, int height, std::uint32_t seed, int grain)
{
    int side = 2;
    while (side + 1 < std::max(width, height))
        side *= 2;
    ++side;
    // Every pixel is written below; QImage::fill is left out because Qt's
    // vector fill leaves the processor's upper vector halves dirty, which
    // slows down the SSE code of a benchmark that runs after it.
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-grain, grain);
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<float> map = DiamondSquare(side, rng);
        const int shift = 16 - 8 * channel;
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                int v = static_cast<int>(map[static_cast<std::size_t>(y) * side + x]);
                if (grain > 0)
                    v = std::clamp(v + noise(rng), 0, 255);
                if (channel == 0)
                    row[x] = 0xFF000000u | static_cast<QRgb>(v) << shift;
                else
                    row[x] |= static_cast<QRgb>(v) << shift;
            }
        }
    }
    return image;
}

} // namespace testutil
