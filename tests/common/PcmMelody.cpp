#include "common/PcmMelody.h"

#include <algorithm>
#include <cmath>

namespace testutil {

std::vector<std::int16_t> MelodyPcm(const sMelody& m)
{
    static const double kScale[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21}; // semitones above the root
    const std::int64_t silent = std::llround(m.leadingSilence * m.rate);
    const std::int64_t frames = silent + std::llround(m.seconds * m.rate);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames * m.channels), 0);

    std::uint32_t state = m.seed * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const double root = 196.0 * std::pow(2.0, double(next() % 12) / 12.0); // G3 and above
    std::int64_t start = silent;
    while (start < frames) {
        const double freq = root * std::pow(2.0, kScale[next() % 10] / 12.0);
        const std::int64_t length = std::llround((0.2 + 0.1 * double(next() % 4)) * m.rate);
        const double h2 = 0.2 + 0.4 * double(next() % 5) / 4.0;
        const double h3 = 0.1 + 0.3 * double(next() % 5) / 4.0;
        for (std::int64_t i = 0; i < length && start + i < frames; ++i) {
            const double t = double(i) / m.rate;
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t);
            const double w = 2.0 * M_PI * freq * t;
            const double v =
                m.amplitude * 12000.0 * envelope * (std::sin(w) + h2 * std::sin(2.0 * w) + h3 * std::sin(3.0 * w));
            for (std::int32_t c = 0; c < m.channels; ++c) {
                const double scaled = c == 0 ? v : 0.8 * v;
                pcm[static_cast<std::size_t>((start + i) * m.channels + c)] =
                    static_cast<std::int16_t>(std::lround(std::clamp(scaled, -32768.0, 32767.0)));
            }
        }
        start += length;
    }
    return pcm;
}

} // namespace testutil
