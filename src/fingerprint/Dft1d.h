#pragma once

// The discrete Fourier transform of a block of N 16-bit samples, optionally
// windowed, into its complex spectrum and power per bin:
// X[k] = sum over n of w[n] x[n] exp(-2 pi i k n / N), without scaling.
//
// A power-of-two N takes the radix-2 path (bit reversal, then N log2 N
// butterflies); any other N the matrix path (one row of exp(-2 pi i j k / N)
// per output bin). The window is symmetric about the middle of the block: 0 at
// its first and last sample, exactly 1 at the two central ones (N/2 - 1 and
// N/2), 0.5 (1 - cos(2 pi k / N)) elsewhere in the first half.
//
// All tables are built by the constructor; a transform allocates nothing. An
// object belongs to one thread: a transform writes its own spectra.

#include <cstdint>
#include <memory>

struct sComplexF
{
    float re;
    float im;
};

struct sSpectrumValue
{
    float re;
    float im;
    float power; // re^2 + im^2
};

// N values, cleared at creation.
struct TSpectrum
{
    explicit TSpectrum(std::int32_t n);

    std::int32_t count;
    std::int32_t halfCount;
    std::unique_ptr<sSpectrumValue[]> values;
};

class TDft1d
{
public:
    // N >= 1, else throws ExceptionEx. fullMatrix: build the N x N matrix even
    // for a power of two (for TransformMatrix).
    TDft1d(std::int32_t n, bool fullMatrix);

    TDft1d(const TDft1d&) = delete;
    TDft1d& operator=(const TDft1d&) = delete;

    // samples: the first of N values. Fills output: real and imaginary parts
    // of bins 0 to N/2, and the power of every bin (bin N - k has the power of
    // bin k). The radix-2 path serves powers of two, the matrix path the rest.
    void Transform(const std::int16_t* samples, bool applyWindow);
    // The two paths by name. TransformRadix2 only when radix2;
    // TransformMatrix only when HasMatrix() (it also fills the parts above
    // N/2, the conjugates of bins N - k).
    void TransformRadix2(const std::int16_t* samples, bool applyWindow);
    void TransformMatrix(const std::int16_t* samples, bool applyWindow);

    // Multiplies the real part of each of the first N values by the window.
    void ApplyWindow(TSpectrum& spectrum) const;

    bool HasMatrix() const { return matrix != nullptr; }

    TSpectrum output;
    TSpectrum input;  // the samples of the matrix path
    TSpectrum window; // the window in the real parts
    std::int32_t size;
    std::int32_t halfSize;
    bool radix2;
    std::int32_t log2Size; // -1 when N is no power of two
    bool fullMatrix;
    std::unique_ptr<std::int32_t[]> bitReverse; // radix-2 only
    std::unique_ptr<sComplexF[]> twiddles;      // N / 2 values exp(-2 pi i k / N), radix-2 only
    float twoPi = 6.2831855f;
    std::unique_ptr<sComplexF[]> matrix; // N x N, row after row; null when not built

private:
    // The samples into the real parts, imaginary parts 0, window applied on request.
    void Load(TSpectrum& into, const std::int16_t* samples, bool applyWindow) const;
    void Power();
};
