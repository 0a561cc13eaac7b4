#pragma once

// The orthonormal two-dimensional DCT-II of a square N x N grid of 32-bit
// integers into N x N single-precision floats: D = C X C^T, element [u][v]
// being vertical frequency u (row) and horizontal frequency v (column).
//
// Two transforms give the same D up to float rounding: the plain matrix
// product for any N, and an even/odd butterfly for N = 8, 16, 24 and 32 that
// needs half the multiplications (each output element one sum of N/2 terms)
// and forms the column sums and differences on integers. The caller chooses.
//
// An object belongs to one thread: the transforms write its own work matrices
// and output. No allocation happens during a transform.

#include <cstdint>
#include <memory>
#include <vector>

#include "fingerprint/Matrix.h"

class TDct2d
{
public:
    TDct2d() = default;
    virtual ~TDct2d();

    TDct2d(const TDct2d&) = delete;
    TDct2d& operator=(const TDct2d&) = delete;

    // Stores N and N / 2, allocates the matrices (cleared) and the work
    // vectors, fills basis, and fills butterfly when HasButterfly(N). N >= 1.
    // Returns 0. A second Init frees what the first made.
    int Init(std::int32_t n);

    // D = C X C^T into output; X is N x N and is not changed.
    void TransformMatrix(const sMatrix<std::int32_t>& x);
    // The same D through the even/odd split; only when HasButterfly(size).
    void TransformButterfly(const sMatrix<std::int32_t>& x);

    void Free();
    int Destroy();

    static bool HasButterfly(std::int32_t n) { return n == 8 || n == 16 || n == 24 || n == 32; }
    // The signed index of the butterfly basis element [row][k] for size n:
    // s > 0 stands for c(s), s <= 0 for -c(-s), with c(m) = sqrt(2 / n) x
    // cos(m pi / 2n). Rows 0 .. n/2 - 1 are the even frequencies 2 row, rows
    // n/2 .. n - 1 the odd frequencies 2 (row - n/2) + 1; k < n / 2.
    static std::int32_t ButterflyIndex(std::int32_t n, std::int32_t row, std::int32_t k);

    std::int32_t size = 0;
    std::int32_t half = 0;
    std::unique_ptr<sMatrix<float>> basis;     // C, N x N
    std::unique_ptr<sMatrix<float>> work;      // C X, N x N
    std::unique_ptr<sMatrix<float>> butterfly; // N x N/2; zero unless HasButterfly(N)
    std::vector<std::int32_t> intWork;         // even/odd sums of the columns
    std::vector<float> floatWork;              // even/odd sums of one row
    std::unique_ptr<sMatrix<float>> output;    // D, N x N

private:
    template <int N>
    void Butterfly(const sMatrix<std::int32_t>& x);

    // The butterfly basis transposed: [k][j] for the even rows, then [k][j]
    // for the odd rows, so the inner loops run over contiguous outputs.
    std::vector<float> butterflyT_;
};
