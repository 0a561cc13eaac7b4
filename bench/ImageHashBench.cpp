// The image fingerprint, one thread:
// - the 2-D DCT of N = 16 and 24 as butterfly and matrix product, beside the
//   definition summed directly in double (naive) and a floor of as many
//   multiply-adds as the butterfly does, in a plain loop of running sums;
// - the three-level db2 wavelet of the 24 x 24 grid beside a naive periodic
//   convolution of the same three levels;
// - ComputeHash per grid, CompareImageHashes per pair over a million near and
//   a million far pairs;
// - a 12 MP JPEG (4000 x 3000, quality 90, 4:2:0, made here) decoded by
//   libjpeg-turbo at 1/8 scale, alone and followed by the luminance grid,
//   ComputeHash and words 0-1.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include <benchmark/benchmark.h>

#include <QImage>

#include "JpegEighth.h"
#include "common/ImageFixtures.h"
#include "fingerprint/Dct2d.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "fingerprint/Wavelet2D.h"

namespace {

using benchjpeg::Jpeg12MP;
using benchjpeg::TJpegEighth;

sMatrix<std::int32_t> RandomGrid(int n)
{
    return testutil::RandomGrid(n, 42, 2000000);
}

void BM_Dct2dButterfly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const sMatrix<std::int32_t> x = RandomGrid(n);
    TDct2d dct;
    dct.Init(n);
    for (auto _ : state) {
        dct.TransformButterfly(x);
        benchmark::DoNotOptimize(dct.output->Cells());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Dct2dButterfly)->Arg(16)->Arg(24);

void BM_Dct2dMatrix(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const sMatrix<std::int32_t> x = RandomGrid(n);
    TDct2d dct;
    dct.Init(n);
    for (auto _ : state) {
        dct.TransformMatrix(x);
        benchmark::DoNotOptimize(dct.output->Cells());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Dct2dMatrix)->Arg(16)->Arg(24);

// D[u][v] = sum over r and c of C[u][r] X[r][c] C[v][c], in double.
void BM_Dct2dNaive(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const sMatrix<std::int32_t> x = RandomGrid(n);
    std::vector<double> c(static_cast<std::size_t>(n * n));
    for (int u = 0; u < n; ++u)
        for (int k = 0; k < n; ++k)
            c[static_cast<std::size_t>(u * n + k)] =
                u == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n) * std::cos((2 * k + 1) * u * M_PI / (2 * n));
    std::vector<double> d(static_cast<std::size_t>(n * n));
    for (auto _ : state) {
        for (int u = 0; u < n; ++u)
            for (int v = 0; v < n; ++v) {
                double sum = 0.0;
                for (int r = 0; r < n; ++r)
                    for (int k = 0; k < n; ++k)
                        sum += c[static_cast<std::size_t>(u * n + r)] * x[r][k] * c[static_cast<std::size_t>(v * n + k)];
                d[static_cast<std::size_t>(u * n + v)] = sum;
            }
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Dct2dNaive)->Arg(16)->Arg(24);

// N^3 float multiply-adds (the butterfly's count: N^3 / 2 in each pass) in
// the plainest loop: 32 running sums of a row of 32 values, one coefficient
// per round, so nothing but the arithmetic limits it.
void BM_Dct2dFloor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int rounds = n * n * n / 32;
    float in[32];
    for (int l = 0; l < 32; ++l)
        in[l] = 1.0f + 0.001f * l;
    float coef[32];
    for (int l = 0; l < 32; ++l)
        coef[l] = 0.25f - 0.001f * l;
    for (auto _ : state) {
        float acc[32] = {};
        for (int r = 0; r < rounds; ++r) {
            const float c = coef[r & 31];
            for (int l = 0; l < 32; ++l)
                acc[l] += c * in[l];
        }
        benchmark::DoNotOptimize(acc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Dct2dFloor)->Arg(16)->Arg(24);

void BM_Wavelet(benchmark::State& state)
{
    const sMatrix<std::int32_t> grid = RandomGrid(24);
    TWavelet2D wavelet(24, 24, 3);
    for (auto _ : state) {
        wavelet.LoadGrid(grid);
        wavelet.Run();
        benchmark::DoNotOptimize(wavelet.coefficients.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Wavelet);

// The same three levels as the plainest periodic convolution: every tap
// index taken modulo the length, rows then columns, into the same layout.
void BM_WaveletNaive(benchmark::State& state)
{
    const sMatrix<std::int32_t> grid = RandomGrid(24);
    const auto wave = WaveInit(QStringLiteral("db2"));
    const int taps = wave->filtlength;
    std::vector<double> source(576);
    std::vector<double> low(576);
    std::vector<double> high(576);
    std::vector<double> out(576);
    for (auto _ : state) {
        for (int i = 0; i < 576; ++i)
            source[static_cast<std::size_t>(i)] = grid[i / 24][i % 24];
        int n = 24;
        int end = 576;
        const double* src = source.data();
        for (int level = 0; level < 3; ++level) {
            const int m = n / 2;
            const int s = m * m;
            for (int r = 0; r < n; ++r)
                for (int i = 0; i < m; ++i) {
                    double a = 0.0;
                    double d = 0.0;
                    for (int l = 0; l < taps; ++l) {
                        const double v = src[r * n + ((2 * i + taps / 2 - l) % n + n) % n];
                        a += wave->lpd[l] * v;
                        d += wave->hpd[l] * v;
                    }
                    low[static_cast<std::size_t>(r * m + i)] = a;
                    high[static_cast<std::size_t>(r * m + i)] = d;
                }
            double* ll = out.data() + end - 4 * s;
            double* lh = out.data() + end - 3 * s;
            double* hl = out.data() + end - 2 * s;
            double* hh = out.data() + end - s;
            for (int col = 0; col < m; ++col)
                for (int i = 0; i < m; ++i) {
                    double a0 = 0.0, d0 = 0.0, a1 = 0.0, d1 = 0.0;
                    for (int l = 0; l < taps; ++l) {
                        const int row = ((2 * i + taps / 2 - l) % n + n) % n;
                        a0 += wave->lpd[l] * low[static_cast<std::size_t>(row * m + col)];
                        d0 += wave->hpd[l] * low[static_cast<std::size_t>(row * m + col)];
                        a1 += wave->lpd[l] * high[static_cast<std::size_t>(row * m + col)];
                        d1 += wave->hpd[l] * high[static_cast<std::size_t>(row * m + col)];
                    }
                    ll[i * m + col] = a0;
                    lh[i * m + col] = d0;
                    hl[i * m + col] = a1;
                    hh[i * m + col] = d1;
                }
            end -= 3 * s;
            src = ll;
            n = m;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WaveletNaive);

// The grid of a real picture (a plasma), so the DCT marks are not noise.
void FillPlasmaGrid(TImageHash& hash)
{
    const QImage image = testutil::PlasmaImage(480, 360, 7, 3);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    InitLuminanceSampling(sampler, image.constBits(), static_cast<std::int32_t>(image.bytesPerLine()), 32, image.width(),
                          image.height(), 0, 0, nullptr);
    ComputeLuminanceGrid(sampler, 0);
}

void BM_ComputeHash(benchmark::State& state)
{
    TImageHash hash(24);
    FillPlasmaGrid(hash);
    std::uint32_t block[kImageHashWords] = {};
    for (auto _ : state) {
        hash.ComputeHash(block);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeHash)->Unit(benchmark::kMicrosecond);

// 4096 random blocks and, for each, a near copy: a few bits of words 0-1,
// 4-5 and 6-9 flipped. Near pairs take the comparison's whole road (line test,
// table, histogram words); far pairs are two unrelated blocks.
constexpr int kPairs = 1000000;

struct sPairSet
{
    std::vector<std::uint32_t> blocks; // 8192 blocks of 20 words: the 4096 bases, then their near copies
    std::vector<std::uint32_t> near;   // offsets of the two blocks of each pair
    std::vector<std::uint32_t> far;
};

const sPairSet& Pairs()
{
    static const sPairSet set = [] {
        constexpr int kBases = 4096;
        sPairSet s;
        std::mt19937 rng(99);
        s.blocks.resize(static_cast<std::size_t>(2 * kBases * kImageHashWords));
        for (int b = 0; b < kBases; ++b) {
            std::uint32_t* base = &s.blocks[static_cast<std::size_t>(b * kImageHashWords)];
            std::uint32_t* copy = &s.blocks[static_cast<std::size_t>((kBases + b) * kImageHashWords)];
            for (int w = 0; w < kImageHashWords; ++w)
                copy[w] = base[w] = static_cast<std::uint32_t>(rng());
            for (int k = 0; k < 3; ++k) {
                copy[6 + rng() % 4] ^= 1u << (rng() % 32);
                copy[4 + rng() % 2] ^= 1u << (rng() % 32);
                copy[rng() % 2] ^= 1u << (rng() % 32);
            }
        }
        for (int i = 0; i < kPairs; ++i) {
            const auto b = static_cast<std::uint32_t>(rng() % kBases);
            s.near.push_back(b * kImageHashWords);
            s.near.push_back((kBases + b) * kImageHashWords);
            s.far.push_back(static_cast<std::uint32_t>(rng() % kBases) * kImageHashWords);
            s.far.push_back(static_cast<std::uint32_t>(rng() % kBases) * kImageHashWords);
        }
        return s;
    }();
    return set;
}

void RunPairs(benchmark::State& state, const std::vector<std::uint32_t>& pairs)
{
    const std::uint32_t* blocks = Pairs().blocks.data();
    int similar = 0;
    for (auto _ : state) {
        similar = 0;
        for (std::size_t i = 0; i < pairs.size(); i += 2)
            similar += CompareImageHashes(blocks + pairs[i], blocks + pairs[i + 1], 27, 14, 35, 6) ? 1 : 0;
        benchmark::DoNotOptimize(similar);
    }
    state.counters["similar"] = similar;
    state.counters["per_pair"] =
        benchmark::Counter(kPairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CompareImageHashesNear(benchmark::State& state)
{
    RunPairs(state, Pairs().near);
}
BENCHMARK(BM_CompareImageHashesNear)->Unit(benchmark::kMillisecond);

void BM_CompareImageHashesFar(benchmark::State& state)
{
    RunPairs(state, Pairs().far);
}
BENCHMARK(BM_CompareImageHashesFar)->Unit(benchmark::kMillisecond);

void BM_Jpeg12MPDecodeEighth(benchmark::State& state)
{
    const std::vector<unsigned char>& file = Jpeg12MP();
    TJpegEighth decoder;
    for (auto _ : state) {
        decoder.Decode(file);
        benchmark::DoNotOptimize(decoder.Pixels.data());
    }
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Jpeg12MPDecodeEighth)->Unit(benchmark::kMillisecond);

void BM_Jpeg12MPDecodeEighthAndHash(benchmark::State& state)
{
    const std::vector<unsigned char>& file = Jpeg12MP();
    TJpegEighth decoder;
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    std::uint32_t block[kImageHashWords] = {};
    for (auto _ : state) {
        decoder.Decode(file);
        InitLuminanceSampling(sampler, decoder.Pixels.data(), decoder.Stride, 24, decoder.Width, decoder.Height, 0, 0,
                              nullptr);
        ComputeLuminanceGrid(sampler, 0);
        hash.ComputeHash(block);
        HistogramSignature(sampler.Histogram, block);
        benchmark::DoNotOptimize(block);
    }
    state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Jpeg12MPDecodeEighthAndHash)->Unit(benchmark::kMillisecond);

// The grid alone on the decoded 500 x 375 picture, for the share of each step.
void BM_LuminanceGrid500x375(benchmark::State& state)
{
    TJpegEighth decoder;
    decoder.Decode(Jpeg12MP());
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    for (auto _ : state) {
        InitLuminanceSampling(sampler, decoder.Pixels.data(), decoder.Stride, 24, decoder.Width, decoder.Height, 0, 0,
                              nullptr);
        ComputeLuminanceGrid(sampler, 0);
        benchmark::DoNotOptimize(hash.grid.Cells());
    }
}
BENCHMARK(BM_LuminanceGrid500x375)->Unit(benchmark::kMicrosecond);

} // namespace
