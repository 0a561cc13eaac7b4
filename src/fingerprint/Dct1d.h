#pragma once

// The unnormalised one-dimensional DCT-II of N floats, N a power of two:
// X[k] = sum over n of x[n] cos(pi k (2n + 1) / 2N), no scale factor.
//
// FastDCT folds the input level by level: at each level the odd outputs are
// the products of the level's odd rows with the differences of mirrored
// inputs, and the sums go on to the next level, half as long. The tables (the
// full N x N matrix and each level's odd and even rows cut to half width) are
// built by the constructor; FastDCT allocates nothing. An object belongs to
// one thread: FastDCT writes its own vectors.

#include <cstdint>
#include <memory>
#include <vector>

// One level l of the fast path, o = N >> l values wide.
struct TDctLevel
{
    std::int32_t rows;        // o
    std::int32_t columns;     // o / 2
    std::int32_t firstOddRow; // o / 2
    std::unique_ptr<float[]> matrix;          // rows x columns, row after row
    std::unique_ptr<std::int32_t[]> indexMap; // the output coefficient of each row
};

class TDct1d
{
public:
    // N a power of two (1, 2, 4 ...); any other N throws ExceptionEx.
    explicit TDct1d(std::int32_t n);

    TDct1d(const TDct1d&) = delete;
    TDct1d& operator=(const TDct1d&) = delete;

    // The DCT-II of the N floats at input into result; input is not changed.
    void FastDCT(const float* input);

    bool pow2;
    std::int32_t size;
    std::int32_t halfSize;
    std::int32_t levels; // log2 N
    std::unique_ptr<float[]> matrix; // N x N, matrix(v, k) = cos(pi v (2k + 1) / 2N)
    std::vector<TDctLevel> levelMatrices;
    std::vector<std::unique_ptr<float[]>> levelInputs;  // level l: N >> l values
    std::vector<std::unique_ptr<float[]>> levelOutputs; // level l: N >> l values
    std::unique_ptr<float[]> result;                    // N coefficients of the last transform
};
