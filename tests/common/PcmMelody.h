#pragma once

// Interleaved 16-bit PCM of a melody, as an audio decoder hands it over: notes
// of a pentatonic scale picked by a seed, each with three harmonics, a quick
// attack and an exponential decay, 0.2 to 0.5 s long; the second channel
// carries the same melody a little softer. Steady noise would not do for
// fingerprint checks: the audio fingerprint cannot tell one noise from
// another.

#include <cstdint>
#include <vector>

namespace testutil {

struct sMelody
{
    std::int32_t rate = 44100;
    std::int32_t channels = 2;
    double seconds = 20.0;
    std::uint32_t seed = 1;
    double amplitude = 1.0;      // 1: peaks near 20000
    double leadingSilence = 0.0; // seconds of zeros before the first note
};

std::vector<std::int16_t> MelodyPcm(const sMelody& melody);

} // namespace testutil
