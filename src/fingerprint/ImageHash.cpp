#include "fingerprint/ImageHash.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "fingerprint/BitCount.h"

namespace {

constexpr int kGrid = 24;
constexpr int kMainBits = 128;
constexpr int kVariantBits = 64;

// The nine wavelet bands: firstCol, firstRow, lastCol, lastRow of the
// 24-column coefficient table; 64 cells in all.
constexpr sWaveletBand kWaveletBands[9] = {
    {0, 0, 8, 0}, {9, 0, 11, 0}, {12, 0, 14, 0}, {15, 0, 17, 0}, {18, 0, 23, 0},
    {0, 1, 11, 1}, {12, 1, 17, 1}, {0, 2, 3, 4}, {4, 2, 8, 3},
};

struct sRect
{
    int firstRow, lastRow, firstCol, lastCol;
};

// The six rectangles of MarkDctCoefficients; the first 128 scan positions
// lie inside them.
constexpr sRect kDctRects[6] = {
    {0, 4, 0, 4}, {0, 4, 5, 9}, {0, 4, 10, 15}, {5, 9, 0, 4}, {5, 9, 5, 10}, {10, 14, 0, 4},
};

struct sScanOrder
{
    std::array<std::uint8_t, kMainBits> row{};
    std::array<std::uint8_t, kMainBits> col{};
};

constexpr sScanOrder MakeScanOrder()
{
    sScanOrder s;
    int r = 0;
    int c = 1;
    for (int i = 0; i < kMainBits; ++i) {
        s.row[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
        s.col[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
        if (r == kGrid - 1) {
            r = c + 1;
            c = kGrid - 1;
        } else if (c > 0) {
            ++r;
            --c;
        } else {
            c = r + 1;
            r = 0;
        }
    }
    return s;
}

constexpr sScanOrder kScan = MakeScanOrder();

// T[E][D]: row E starts at column S(E) with a cap K(E), then follows the base
// sequence Q capped by K(E) for 26 columns, then -1. One exception, T[18][34].
constexpr int kPercentRows = 25;
constexpr int kPercentCols = 63;
using PercentTable = std::array<std::array<std::int8_t, kPercentCols>, kPercentRows>;

constexpr PercentTable MakePercentTable()
{
    constexpr int q[26] = {90, 90, 80, 80, 75, 75, 75, 75, 75, 75, 70, 70, 65,
                           65, 65, 60, 55, 50, 50, 45, 40, 35, 30, 15, 5,  2};
    PercentTable t{};
    for (int e = 0; e < kPercentRows; ++e) {
        for (int d = 0; d < kPercentCols; ++d) {
            int v = -1;
            if (e <= 22) {
                const int start = e <= 6 ? 36 : 42 - e;
                const int cap = e <= 14 ? 100 : e == 15 ? 90 : e <= 17 ? 80 : e == 18 ? 75 : e == 19 ? 70 : e == 20 ? 65 : 60;
                if (d < start)
                    v = cap;
                else if (d < start + 26)
                    v = std::min(cap, q[d - start]);
            }
            t[static_cast<std::size_t>(e)][static_cast<std::size_t>(d)] = static_cast<std::int8_t>(v);
        }
    }
    t[18][34] = 75;
    return t;
}

constexpr PercentTable kPercent = MakePercentTable();

// Bits of the marks along the scan into words, bit i of the scan being bit
// i % 32 of word i / 32.
void ScanMarks(const sMatrix<std::uint8_t>& marks, int bitCount, std::uint32_t* words)
{
    for (int w = 0; w < bitCount / 32; ++w)
        words[w] = 0;
    for (int i = 0; i < bitCount; ++i)
        if (marks[kScan.row[static_cast<std::size_t>(i)]][kScan.col[static_cast<std::size_t>(i)]] != 0)
            words[i / 32] |= std::uint32_t(1) << (i % 32);
}

void NegateOddColumns(sMatrix<float>& w)
{
    for (int r = 0; r < w.rows; ++r)
        for (int c = 1; c < w.cols; c += 2)
            w[r][c] = -w[r][c];
}

void NegateOddRows(sMatrix<float>& w)
{
    for (int r = 1; r < w.rows; r += 2)
        for (int c = 0; c < w.cols; ++c)
            w[r][c] = -w[r][c];
}

void NegateOddSums(sMatrix<float>& w)
{
    for (int r = 0; r < w.rows; ++r)
        for (int c = 1 - r % 2; c < w.cols; c += 2)
            w[r][c] = -w[r][c];
}

void Transpose(sMatrix<float>& w)
{
    for (int r = 0; r < w.rows; ++r)
        for (int c = r + 1; c < w.cols; ++c)
            std::swap(w[r][c], w[c][r]);
}

std::uint32_t Distance(const std::uint32_t* a, const std::uint32_t* b, int first, int count)
{
    std::uint32_t bits = 0;
    for (int i = first; i < first + count; ++i)
        bits += BitCount32(a[i] ^ b[i]);
    return bits;
}

} // namespace

TImageHash::TImageHash(std::int32_t n)
    : grid(n, n),
      blocks_(8, 8),
      marks_(kGrid, kGrid),
      variant_(kGrid, kGrid)
{
    Init(n);
    wavelet = std::make_unique<TWavelet2D>(24, 24, 3);
}

TImageHash::~TImageHash()
{
    wavelet.reset();
    Destroy();
}

void TImageHash::ComputeDifferenceHash(std::uint32_t* out)
{
    ComputeBlockDifferenceBits(blocks_, grid, out);
}

void TImageHash::ComputeHash(std::uint32_t* block)
{
    if (size != kGrid || grid.rows != kGrid || grid.cols != kGrid)
        throw ExceptionEx(QStringLiteral("ImageHash"), __LINE__, QStringLiteral("ComputeHash"),
                          QStringLiteral("The image hash needs a 24 x 24 grid"), eLogLevel::Error,
                          QString::number(grid.rows) + QLatin1Char('x') + QString::number(grid.cols), -1);
    ComputeDifferenceHash(block + 2);
    ComputeWaveletBits(*wavelet, grid, block + 4);

    if (HasButterfly(size))
        TransformButterfly(grid);
    else
        TransformMatrix(grid);
    sMatrix<float>& d = *output;
    MarkDctCoefficients(d, marks_);
    ScanMarks(marks_, kMainBits, block + 6);

    // The turned and mirrored grids: reversing the rows multiplies row u of D
    // by (-1)^u, reversing the columns column v by (-1)^v, and transposing the
    // grid transposes D.
    for (int v = 0; v < 5; ++v) {
        variant_.CopyFrom(d);
        switch (v) {
        case 0: // a quarter turn counter-clockwise: columns reversed, then transposed
            NegateOddColumns(variant_);
            Transpose(variant_);
            break;
        case 1: // half a turn
            NegateOddSums(variant_);
            break;
        case 2: // a quarter turn clockwise: rows reversed, then transposed
            NegateOddRows(variant_);
            Transpose(variant_);
            break;
        case 3: // upside down
            NegateOddRows(variant_);
            break;
        default: // left to right
            NegateOddColumns(variant_);
            break;
        }
        MarkDctCoefficients(variant_, marks_);
        ScanMarks(marks_, kVariantBits, block + 10 + 2 * v);
    }
}

void ComputeBlockDifferenceBits(sMatrix<std::int32_t>& blocks, const sMatrix<std::int32_t>& grid, std::uint32_t* out)
{
    blocks.Fill(0);
    const int h = grid.rows / 8;
    const int w = grid.cols / 8;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k) {
            std::int32_t sum = 0;
            for (int y = h * i; y < h * i + h; ++y)
                for (int x = w * k; x < w * k + w; ++x)
                    sum += grid[y][x];
            blocks[i][k] = sum;
        }
    out[0] = 0;
    out[1] = 0;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k) {
            // 64-bit difference: block sums of large pictures are large.
            const std::int64_t diff = std::int64_t(blocks[i][k]) - blocks[(i + 1) % 8][(k + 1) % 8];
            if (diff > 30) {
                const int bit = 8 * i + k;
                out[bit / 32] |= std::uint32_t(1) << (bit % 32);
            }
        }
}

void ComputeWaveletBits(TWavelet2D& wavelet, const sMatrix<std::int32_t>& grid, std::uint32_t* out)
{
    wavelet.LoadGrid(grid);
    wavelet.Run();
    out[0] = 0;
    out[1] = 0;
    int bit = 0;
    for (const sWaveletBand& band : kWaveletBands) {
        const int cells = (band.lastRow - band.firstRow + 1) * (band.lastCol - band.firstCol + 1);
        const long double mean = wavelet.BandSum(band) / cells;
        for (int r = band.firstRow; r <= band.lastRow; ++r)
            for (int c = band.firstCol; c <= band.lastCol; ++c, ++bit)
                if (static_cast<long double>(wavelet.coefficients[static_cast<std::size_t>(r * wavelet.cols + c)]) >= mean)
                    out[bit / 32] |= std::uint32_t(1) << (bit % 32);
    }
}

void MarkAboveRegionMean(const sMatrix<float>& coefficients, sMatrix<std::uint8_t>& marks, std::int32_t firstCol,
                         std::int32_t firstRow, std::int32_t lastCol, std::int32_t lastRow)
{
    long double sum = 0.0L;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstCol; c <= lastCol; ++c)
            sum += coefficients[r][c];
    const long double mean = sum / ((lastRow - firstRow + 1) * (lastCol - firstCol + 1));
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstCol; c <= lastCol; ++c)
            marks[r][c] = static_cast<long double>(coefficients[r][c]) > mean ? 1 : 0;
}

void MarkDctCoefficients(sMatrix<float>& coefficients, sMatrix<std::uint8_t>& marks)
{
    const float dc = coefficients[0][0];
    coefficients[0][0] = 0.0f;
    for (const sRect& rect : kDctRects)
        MarkAboveRegionMean(coefficients, marks, rect.firstCol, rect.firstRow, rect.lastCol, rect.lastRow);
    coefficients[0][0] = dc;
}

void DctScanPosition(int i, int& row, int& col)
{
    row = kScan.row[static_cast<std::size_t>(i)];
    col = kScan.col[static_cast<std::size_t>(i)];
}

std::int32_t ImagePercentTable(std::int32_t e, std::int32_t d)
{
    if (e < 0 || e >= kPercentRows || d < 0 || d >= kPercentCols)
        return -1;
    return kPercent[static_cast<std::size_t>(e)][static_cast<std::size_t>(d)];
}

bool CompareImageHashes(const std::uint32_t* blockA, const std::uint32_t* blockB, std::int32_t a, std::int32_t b,
                        std::int32_t c, std::int32_t d)
{
    const std::int32_t dct = static_cast<std::int32_t>(Distance(blockA, blockB, 6, 4));
    const std::int32_t wav = static_cast<std::int32_t>(Distance(blockA, blockB, 4, 2));

    // The allowed wavelet distance falls along a line from b at D = a to d at D = c.
    if (dct < a) {
        if (wav > b)
            return false;
    } else if (dct > c) {
        return false;
    } else if (c == a) {
        if (wav > b)
            return false;
    } else {
        const double limit = b - static_cast<double>(b - d) / static_cast<double>(c - a) * static_cast<double>(dct - a);
        if (wav > static_cast<std::int32_t>(limit))
            return false;
    }
    if (dct > 62 || wav > 24)
        return false;

    const std::int32_t percent = kPercent[static_cast<std::size_t>(wav)][static_cast<std::size_t>(dct)];
    if (percent < 0)
        return false;
    if (percent == 100)
        return true;
    const std::int32_t setBits = static_cast<std::int32_t>(
        std::max(BitCount32(blockA[0]) + BitCount32(blockA[1]), BitCount32(blockB[0]) + BitCount32(blockB[1])));
    const std::int32_t histogramDistance = static_cast<std::int32_t>(Distance(blockA, blockB, 0, 2));
    return percent * setBits / 100 >= histogramDistance;
}

void RotateMatrix90(sMatrix<std::int32_t>& m)
{
    const int n = m.rows;
    if (n < 2 || m.cols != n)
        return;
    // Clockwise, ring by ring: left edge to top, top to right, right to
    // bottom, bottom to left; k = i moves the corners.
    for (int i = 0; i < n / 2; ++i) {
        const int j = n - 1 - i;
        for (int k = i; k < j; ++k) {
            const std::int32_t t = m[i][k];
            m[i][k] = m[n - 1 - k][i];
            m[n - 1 - k][i] = m[j][n - 1 - k];
            m[j][n - 1 - k] = m[k][j];
            m[k][j] = t;
        }
    }
}

void RotateMatrix270(sMatrix<std::int32_t>& m)
{
    const int n = m.rows;
    if (n < 2 || m.cols != n)
        return;
    // Counter-clockwise: right edge to top, bottom to right, left to bottom, top to left.
    for (int i = 0; i < n / 2; ++i) {
        const int j = n - 1 - i;
        for (int k = i; k < j; ++k) {
            const std::int32_t t = m[i][k];
            m[i][k] = m[k][j];
            m[k][j] = m[j][n - 1 - k];
            m[j][n - 1 - k] = m[n - 1 - k][i];
            m[n - 1 - k][i] = t;
        }
    }
}

void RotateMatrix180(sMatrix<std::int32_t>& m)
{
    const int rows = m.rows;
    const int cols = m.cols;
    if (rows < 2)
        return;
    for (int r = 0; r < rows / 2; ++r)
        for (int c = 0; c < cols; ++c)
            std::swap(m[r][c], m[rows - 1 - r][cols - 1 - c]);
    if (rows % 2 != 0) {
        std::int32_t* middle = m[rows / 2];
        std::reverse(middle, middle + cols);
    }
}
