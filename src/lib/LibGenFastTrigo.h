#pragma once

// Cosine and sine at N equally spaced angles of one period, for transforms
// that read coefficients in their inner loops. Only a quarter period is
// computed; the rest follows by exact symmetry, so cos[i] == cos[N - i] and
// sin[i] == -sin[N - i] bit for bit, with exact zeros and ones at the quarter
// points. Read-only after construction: any number of threads may read it.

#include <cstdint>
#include <memory>

class TFastTrigo
{
public:
    // N a positive multiple of 4; otherwise throws ExceptionEx and allocates
    // nothing.
    explicit TFastTrigo(std::int32_t n);

    TFastTrigo(const TFastTrigo&) = delete;
    TFastTrigo& operator=(const TFastTrigo&) = delete;

    std::int32_t N;
    std::unique_ptr<float[]> Cos; // Cos[i] = cos(2 pi i / N)
    std::unique_ptr<float[]> Sin; // Sin[i] = sin(2 pi i / N)
};
