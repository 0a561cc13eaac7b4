#include "fingerprint/Dft1d.h"

#include <cmath>

#include "fingerprint/BitCount.h"
#include "lib/LibGenFastTrigo.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::size_t Count(std::int32_t n)
{
    return static_cast<std::size_t>(n);
}

std::int32_t CheckedSize(std::int32_t n)
{
    if (n < 1)
        throw ExceptionEx(QStringLiteral("DFT1D"), __LINE__, QStringLiteral("TDft1d"),
                          QStringLiteral("Wrong transform size"), eLogLevel::Error, QString::number(n), -1);
    return n;
}

} // namespace

TSpectrum::TSpectrum(std::int32_t n)
    : count(n),
      halfCount(n / 2),
      values(std::make_unique<sSpectrumValue[]>(Count(n)))
{
}

TDft1d::TDft1d(std::int32_t n, bool fullMatrix_)
    : output(CheckedSize(n)),
      input(n),
      window(n),
      size(n),
      halfSize(n / 2),
      radix2(Log2Exact(static_cast<std::uint32_t>(n)) != -1),
      log2Size(Log2Exact(static_cast<std::uint32_t>(n))),
      fullMatrix(fullMatrix_)
{
    // cos and sin of 2 pi i / N: from the shared tables when N allows them.
    std::unique_ptr<TFastTrigo> trigo;
    if (radix2 && n % 4 == 0)
        trigo = std::make_unique<TFastTrigo>(n);
    auto cosAt = [&](std::int64_t i) {
        i %= n;
        return trigo ? trigo->Cos[i] : static_cast<float>(std::cos(kTwoPi * double(i) / n));
    };
    auto sinAt = [&](std::int64_t i) {
        i %= n;
        return trigo ? trigo->Sin[i] : static_cast<float>(std::sin(kTwoPi * double(i) / n));
    };

    // Rising half of a raised cosine, its last value replaced by 1, then
    // mirrored; an odd N keeps 0 in its last sample.
    sSpectrumValue* w = window.values.get();
    for (std::int32_t k = 0; k <= halfSize - 2; ++k)
        w[k].re = 0.5f * (1.0f - cosAt(k));
    if (halfSize >= 1)
        w[halfSize - 1].re = 1.0f;
    for (std::int32_t j = 0; j < halfSize; ++j)
        w[halfSize + j].re = w[halfSize - 1 - j].re;

    if (radix2) {
        bitReverse = std::make_unique<std::int32_t[]>(Count(n));
        for (std::int32_t i = 0; i < n; ++i) {
            std::uint32_t r = 0;
            for (std::int32_t b = 0; b < log2Size; ++b)
                r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (log2Size - 1 - b);
            bitReverse[Count(i)] = static_cast<std::int32_t>(r);
        }
        twiddles = std::make_unique<sComplexF[]>(Count(halfSize));
        for (std::int32_t k = 0; k < halfSize; ++k)
            twiddles[Count(k)] = {cosAt(k), -sinAt(k)};
    }

    if (!radix2 || fullMatrix) {
        matrix = std::make_unique<sComplexF[]>(Count(n) * Count(n));
        for (std::int32_t j = 0; j < n; ++j)
            for (std::int32_t k = 0; k < n; ++k)
                matrix[Count(j) * Count(n) + Count(k)] = {cosAt(std::int64_t(j) * k), -sinAt(std::int64_t(j) * k)};
    }
}

void TDft1d::ApplyWindow(TSpectrum& spectrum) const
{
    const sSpectrumValue* w = window.values.get();
    sSpectrumValue* v = spectrum.values.get();
    for (std::int32_t i = 0; i < size; ++i)
        v[i].re *= w[i].re;
}

void TDft1d::Transform(const std::int16_t* samples, bool applyWindow)
{
    if (radix2)
        TransformRadix2(samples, applyWindow);
    else
        TransformMatrix(samples, applyWindow);
}

void TDft1d::Load(TSpectrum& into, const std::int16_t* samples, bool applyWindow) const
{
    sSpectrumValue* v = into.values.get();
    for (std::int32_t k = 0; k < size; ++k)
        v[k] = {static_cast<float>(samples[k]), 0.0f, 0.0f};
    if (applyWindow)
        ApplyWindow(into);
}

void TDft1d::TransformRadix2(const std::int16_t* samples, bool applyWindow)
{
    Load(output, samples, applyWindow);
    sSpectrumValue* v = output.values.get();

    const std::int32_t* rev = bitReverse.get();
    for (std::int32_t i = 1; i < size - 1; ++i)
        if (i < rev[i]) {
            const float t = v[i].re;
            v[i].re = v[rev[i]].re;
            v[rev[i]].re = t;
        }

    const sComplexF* tw = twiddles.get();
    for (std::int32_t s = 2, twStep = size / 2; s <= size; s *= 2, twStep /= 2) {
        const std::int32_t h = s / 2;
        for (std::int32_t b = 0; b < size; b += s) {
            sSpectrumValue* a = v + b;
            sSpectrumValue* c = v + b + h;
            for (std::int32_t n = 0; n < h; ++n) {
                const sComplexF t = tw[n * twStep];
                const float pr = c[n].re * t.re - c[n].im * t.im;
                const float pi = c[n].re * t.im + c[n].im * t.re;
                c[n].re = a[n].re - pr;
                c[n].im = a[n].im - pi;
                a[n].re += pr;
                a[n].im += pi;
            }
        }
    }
    Power();
}

void TDft1d::TransformMatrix(const std::int16_t* samples, bool applyWindow)
{
    Load(input, samples, applyWindow);
    const sSpectrumValue* in = input.values.get();

    sSpectrumValue* out = output.values.get();
    for (std::int32_t j = 0; j < size; ++j)
        out[j] = {0.0f, 0.0f, 0.0f};
    for (std::int32_t j = 0; j <= halfSize; ++j) {
        const sComplexF* row = matrix.get() + Count(j) * Count(size);
        double re = 0.0;
        double im = 0.0;
        for (std::int32_t k = 0; k < size; ++k) {
            re += double(in[k].re) * row[k].re;
            im += double(in[k].re) * row[k].im;
        }
        out[j].re = static_cast<float>(re);
        out[j].im = static_cast<float>(im);
    }
    for (std::int32_t j = halfSize + 1; j < size; ++j)
        out[j] = {out[size - j].re, -out[size - j].im, 0.0f};
    Power();
}

void TDft1d::Power()
{
    sSpectrumValue* v = output.values.get();
    for (std::int32_t k = 0; k <= halfSize && k < size; ++k)
        v[k].power = v[k].re * v[k].re + v[k].im * v[k].im;
    for (std::int32_t k = halfSize + 1; k < size; ++k)
        v[k].power = v[size - k].power;
}
