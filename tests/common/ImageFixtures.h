#pragma once

// Inputs of the image fingerprint tests and benchmarks: plasma fractals
// (diamond-square, one per colour channel) as stand-ins for photographs,
// smooth shapes with detail at every scale, the same picture for the same
// seed; random grids; the image search's sensitivity levels.

#include <cstdint>

#include <QByteArray>
#include <QImage>

#include "fingerprint/Matrix.h"

namespace testutil {

// The limits the image search passes to CompareImageHashes at each
// sensitivity level 0 to 6 (3 is the default).
struct sImageLevel
{
    int a, b, c, d; // DctKnee, WaveletMax, DctMax, WaveletAtDctMax
};
inline constexpr sImageLevel kImageLevels[7] = {{45, 22, 61, 6}, {46, 23, 49, 6}, {28, 17, 39, 6}, {27, 14, 35, 6},
                                                {18, 9, 21, 6},  {1, 2, 2, 1},    {0, 0, 0, 0}};

// An n x n grid of values 0 to maxValue.
sMatrix<std::int32_t> RandomGrid(int n, std::uint32_t seed, std::int32_t maxValue);

// A width x height RGB32 picture. grain adds uniform noise of +-grain to
// every channel of every pixel, as a camera sensor does.
QImage PlasmaImage(int width, int height, std::uint32_t seed, int grain = 0);

// The picture encoded in a format of Qt's ("PNG", "JPEG", "BMP"), at the
// quality given (-1: the writer's own).
QByteArray EncodedImage(const QImage& image, const char* format, int quality = -1);

} // namespace testutil
