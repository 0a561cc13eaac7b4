#include "fingerprint/Dct2d.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four floats in one register (GCC and clang vector extension).
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 Load4(const float* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

TDct2d::~TDct2d()
{
    Free();
}

std::int32_t TDct2d::ButterflyIndex(std::int32_t n, std::int32_t row, std::int32_t k)
{
    const std::int32_t h = n / 2;
    if (row == 0)
        return h; // the DC row: c(N/2) = 1 / sqrt(N)
    const std::int32_t u = row < h ? 2 * row : 2 * (row - h) + 1;
    // cos(m pi / 2N) has period 4N; fold m into [0, N] by
    // cos(m) = -cos(2N - m) = -cos(m - 2N) = cos(4N - m).
    const std::int32_t m = (u * (2 * k + 1)) % (4 * n);
    if (m <= n)
        return m;
    if (m <= 2 * n)
        return -(2 * n - m);
    if (m <= 3 * n)
        return -(m - 2 * n);
    return 4 * n - m;
}

int TDct2d::Init(std::int32_t n)
{
    Free();
    size = n;
    half = n / 2;
    basis = std::make_unique<sMatrix<float>>(n, n);
    work = std::make_unique<sMatrix<float>>(n, n);
    butterfly = std::make_unique<sMatrix<float>>(n, half);
    output = std::make_unique<sMatrix<float>>(n, n);

    sMatrix<float>& c = *basis;
    const float scale = std::sqrt(2.0f / static_cast<float>(n));
    const float dc = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
    for (std::int32_t col = 0; col < n; ++col)
        c[0][col] = dc;
    for (std::int32_t u = 1; u < n; ++u)
        for (std::int32_t col = 0; col < n; ++col)
            c[u][col] = static_cast<float>(scale * std::cos((2 * col + 1) * u * kPi / (2.0 * n)));

    if (HasButterfly(n)) {
        // c(m) for m = 0 .. N; c(N) = cos(pi / 2) is exactly 0.
        std::vector<float> cosines(static_cast<std::size_t>(n) + 1);
        for (std::int32_t m = 0; m < n; ++m)
            cosines[static_cast<std::size_t>(m)] = static_cast<float>(scale * std::cos(m * kPi / (2.0 * n)));
        cosines[static_cast<std::size_t>(n)] = 0.0f;
        butterflyT_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(half), 0.0f);
        for (std::int32_t row = 0; row < n; ++row) {
            for (std::int32_t k = 0; k < half; ++k) {
                const std::int32_t s = ButterflyIndex(n, row, k);
                const float v = s > 0 ? cosines[static_cast<std::size_t>(s)] : -cosines[static_cast<std::size_t>(-s)];
                (*butterfly)[row][k] = v;
                // [k][j] of the even half, then of the odd half.
                const std::int32_t part = row < half ? 0 : 1;
                const std::int32_t j = row - part * half;
                butterflyT_[static_cast<std::size_t>(part * half * half + k * half + j)] = v;
            }
        }
    }
    intWork.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    floatWork.assign(static_cast<std::size_t>(n), 0.0f);
    return 0;
}

void TDct2d::Free()
{
    output.reset();
    basis.reset();
    work.reset();
    butterfly.reset();
    intWork = {};
    floatWork = {};
    butterflyT_ = {};
}

int TDct2d::Destroy()
{
    Free();
    return 0;
}

void TDct2d::TransformMatrix(const sMatrix<std::int32_t>& x)
{
    const std::int32_t n = size;
    const sMatrix<float>& c = *basis;
    sMatrix<float>& w = *work;
    sMatrix<float>& d = *output;
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
            long double sum = 0.0L;
            for (std::int32_t k = 0; k < n; ++k)
                sum += static_cast<long double>(x[k][j]) * c[i][k];
            w[i][j] = static_cast<float>(sum);
        }
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < n; ++k)
                sum += static_cast<double>(w[i][k]) * c[j][k];
            d[i][j] = static_cast<float>(sum);
        }
}

// The butterfly for one size, so that the compiler knows the loop counts.
// Per output element the terms are added in the order of k, from 0.
template <int N>
void TDct2d::Butterfly(const sMatrix<std::int32_t>& x)
{
    constexpr int H = N / 2;
    sMatrix<float>& w = *work;
    sMatrix<float>& d = *output;
    w.Fill(0.0f);
    d.Fill(0.0f);

    // Column pass, all columns at once: even sums e[k][col] and odd
    // differences o[k][col] on integers, then work[2j][col] = sum e[k] b[j][k]
    // and work[2j + 1][col] = sum o[k] b[H + j][k].
    std::int32_t* even = intWork.data();
    std::int32_t* odd = even + H * N;
    for (int k = 0; k < H; ++k) {
        const std::int32_t* top = x[k];
        const std::int32_t* bottom = x[N - 1 - k];
        for (int col = 0; col < N; ++col) {
            even[k * N + col] = bottom[col] + top[col];
            odd[k * N + col] = top[col] - bottom[col];
        }
    }
    // The sums run in local rows, which the compiler knows alias nothing.
    const float* b = butterfly->Cells();
    for (int j = 0; j < H; ++j) {
        float sumEven[N] = {};
        float sumOdd[N] = {};
        // Both loops stay loops, vectorised along the columns: unrolled
        // whole first, they would be vectorised across k, all shuffles.
#pragma GCC unroll 1
        for (int k = 0; k < H; ++k) {
            const float be = b[j * H + k];
            const float bo = b[(H + j) * H + k];
            const std::int32_t* ek = even + k * N;
            const std::int32_t* ok = odd + k * N;
#pragma GCC unroll 1
            for (int col = 0; col < N; ++col) {
                sumEven[col] += static_cast<float>(ek[col]) * be;
                sumOdd[col] += static_cast<float>(ok[col]) * bo;
            }
        }
        float* we = w[2 * j];
        float* wo = w[2 * j + 1];
        for (int col = 0; col < N; ++col) {
            we[col] += sumEven[col];
            wo[col] += sumOdd[col];
        }
    }

    // Row pass: e[k] = work[row][k] + work[row][N-1-k], o[k] the difference;
    // output[row][2j] = sum b[j][k] e[k], output[row][2j + 1] = sum b[H + j][k] o[k].
    const float* bt = butterflyT_.data();
    float* e = floatWork.data();
    float* o = e + H;
    for (int row = 0; row < N; ++row) {
        const float* wr = w[row];
        for (int k = 0; k < H; ++k) {
            e[k] = wr[k] + wr[N - 1 - k];
            o[k] = wr[k] - wr[N - 1 - k];
        }
        // Four outputs at a time in explicit vectors: left to itself the
        // compiler unrolls the short loop over j and vectorises across k.
        // Each output still adds its terms in the order of k.
        Vec4 accEven[H / 4] = {};
        Vec4 accOdd[H / 4] = {};
        for (int k = 0; k < H; ++k) {
            const Vec4 ek = Vec4{} + e[k];
            const Vec4 ok = Vec4{} + o[k];
            for (int q = 0; q < H / 4; ++q) {
                accEven[q] += Load4(bt + k * H + 4 * q) * ek;
                accOdd[q] += Load4(bt + H * H + k * H + 4 * q) * ok;
            }
        }
        float* dr = d[row];
        for (int j = 0; j < H; ++j) {
            dr[2 * j] += accEven[j / 4][j % 4];
            dr[2 * j + 1] += accOdd[j / 4][j % 4];
        }
    }
}

void TDct2d::TransformButterfly(const sMatrix<std::int32_t>& x)
{
    assert(HasButterfly(size));
    switch (size) {
    case 8:
        Butterfly<8>(x);
        break;
    case 16:
        Butterfly<16>(x);
        break;
    case 24:
        Butterfly<24>(x);
        break;
    case 32:
        Butterfly<32>(x);
        break;
    default:
        break;
    }
}
