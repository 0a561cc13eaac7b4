#pragma once

// The image perceptual hash: a picture's 24 x 24 luminance grid becomes words
// 2-19 of its ImageHashBlock, and two blocks get a verdict.
//
// ImageHashBlock: 20 unsigned 32-bit words; a 64-bit hash is two words, bits
// 0-31 in the first. Sub-hash k of the cache is words 2k (low) and 2k + 1.
//   0-1   luminance histogram signature (written by the caller, from the
//         sampler's histogram: HistogramSignature in LuminanceSampler.h)
//   2-3   difference hash
//   4-5   wavelet hash
//   6-9   DCT hash, 128 bits
//   10-11 DCT hash (64 bits) of the grid turned a quarter turn counter-clockwise
//   12-13 ... turned half a turn
//   14-15 ... turned a quarter turn clockwise
//   16-17 ... flipped upside down (rows reversed)
//   18-19 ... mirrored left to right (columns reversed)
//
// One TImageHash per worker thread, never shared. CompareImageHashes and the
// rotations touch only what they are given.

#include <cstdint>
#include <memory>

#include "fingerprint/Dct2d.h"
#include "fingerprint/Matrix.h"
#include "fingerprint/Wavelet2D.h"

constexpr int kImageHashWords = 20;

class TImageHash : public TDct2d
{
public:
    // The DCT base of size n, the n x n grid, and the 24 x 24, 3-level
    // wavelet. The image workers pass 24, which ComputeHash requires.
    explicit TImageHash(std::int32_t n);
    ~TImageHash() override;

    // Reads grid, writes words 2-19 of the 20-word block. Throws ExceptionEx
    // when the grid is not 24 x 24.
    void ComputeHash(std::uint32_t* block);
    // Words 2-3: two words at out.
    void ComputeDifferenceHash(std::uint32_t* out);

    std::unique_ptr<TWavelet2D> wavelet;
    sMatrix<std::int32_t> grid; // [row][column], row 0 the top of the picture

private:
    sMatrix<std::int32_t> blocks_; // 8 x 8 block sums of the difference hash
    sMatrix<std::uint8_t> marks_;  // 24 x 24 marks of the DCT hashes
    sMatrix<float> variant_;       // 24 x 24 work copy of the DCT output
};

// Sums the grid into the 8 x 8 block matrix (cleared first) and writes 64
// difference bits to out[0..1]: bit 8i + k is set when block [i][k] exceeds
// its lower-right neighbour (wrapping at the last row and column) by more than 30.
void ComputeBlockDifferenceBits(sMatrix<std::int32_t>& blocks, const sMatrix<std::int32_t>& grid, std::uint32_t* out);
// The 64 wavelet bits into out[0..1]: nine bands of the 24-column coefficient
// table, a bit set when its coefficient is at least the band's mean.
void ComputeWaveletBits(TWavelet2D& wavelet, const sMatrix<std::int32_t>& grid, std::uint32_t* out);
// Marks of the six rectangles of 24 x 24 coefficients; the DC term counts as
// 0 for the duration and is restored.
void MarkDctCoefficients(sMatrix<float>& coefficients, sMatrix<std::uint8_t>& marks);
// marks[r][c] = 1 when coefficients[r][c] is strictly above the rectangle's
// mean, else 0; bounds inclusive.
void MarkAboveRegionMean(const sMatrix<float>& coefficients, sMatrix<std::uint8_t>& marks, std::int32_t firstCol,
                         std::int32_t firstRow, std::int32_t lastCol, std::int32_t lastRow);
// Position i (0 .. 127) of the scan of the marks: the anti-diagonals from
// (0, 1), each from its top-right end: (0,1), (1,0), (0,2), (1,1), (2,0) ...
void DctScanPosition(int i, int& row, int& col);

// True when two pictures count as similar under the limits a (DctKnee), b
// (WaveletMax), c (DctMax) and d (WaveletAtDctMax). Never fails, never allocates.
bool CompareImageHashes(const std::uint32_t* blockA, const std::uint32_t* blockB, std::int32_t a, std::int32_t b,
                        std::int32_t c, std::int32_t d);
// The percentage table T[E][D] of the comparison (E = 0..24, D = 0..62);
// -1 means not similar, and so does any E or D outside the table.
std::int32_t ImagePercentTable(std::int32_t e, std::int32_t d);

// Turn an n x n matrix (n = rows) in place: 90 clockwise, 270 counter-clockwise,
// 180 for any rows and cols. Fewer than 2 rows, or a matrix that is not
// square for a quarter turn, is left as it is.
void RotateMatrix90(sMatrix<std::int32_t>& m);
void RotateMatrix180(sMatrix<std::int32_t>& m);
void RotateMatrix270(sMatrix<std::int32_t>& m);
