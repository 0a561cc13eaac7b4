#pragma once

// Plasma fractals (diamond-square, one per colour channel) as stand-ins for
// photographs in the image fingerprint tests and benchmarks: smooth shapes
// with detail at every scale, the same picture for the same seed.

#include <cstdint>

#include <QImage>

namespace testutil {

// A width x height RGB32 picture. grain adds uniform noise of +-grain to
// every channel of every pixel, as a camera sensor does.
QImage PlasmaImage(int width, int height, std::uint32_t seed, int grain = 0);

} // namespace testutil
