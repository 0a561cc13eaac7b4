#pragma once

// The decimated two-dimensional discrete wavelet transform with periodic
// extension that the image hash reads 64 bits from, with the filter table that
// names the known wavelets. The image hash runs "db2" (4 taps), 3 levels, on
// its 24 x 24 grid.
//
// Output layout of a run: LL_J (the level-J approximation), then for k = J
// down to 1 the detail blocks LH_k, HL_k, HH_k, each rows_k x cols_k row-major,
// the level sizes halving with rounding up. LH is low-pass along the rows and
// high-pass along the columns. For 24 x 24 and J = 3: LL_3 0-8, LH_3 9-17,
// HL_3 18-26, HH_3 27-35, LH_2 36-71, HL_2 72-107, HH_2 108-143, LH_1 144-287,
// HL_1 288-431, HH_1 432-575.
//
// Bad parameters never end the program: the set-up throws ExceptionEx.
// An object belongs to one thread; the filter table is read-only.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "fingerprint/Matrix.h"

// A wavelet's filters: four filters of filtlength taps each.
struct sWave
{
    QString name;
    std::int32_t filtlength = 0;
    std::int32_t lpd_len = 0;
    std::int32_t hpd_len = 0;
    std::int32_t lpr_len = 0;
    std::int32_t hpr_len = 0;
    std::vector<double> params; // lpd, hpd, lpr, hpr one after the other
    const double* lpd = nullptr; // decomposition low-pass
    const double* hpd = nullptr; // decomposition high-pass
    const double* lpr = nullptr; // reconstruction low-pass
    const double* hpr = nullptr; // reconstruction high-pass
};

// A 2-D transform set-up and the facts of its last run.
struct sWaveTransform2D
{
    const sWave* wave = nullptr; // not owned
    QString method;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t outlength = 0; // set by a run
    std::int32_t J = 0;
    std::int32_t MaxIter = 0;
    QString ext;
    std::int32_t coeffaccesslength = 0; // 4 when J = 1, else 3 J + 1
    std::vector<std::int32_t> dimensions;  // 2 J: rows and columns of each level, level J first
    std::vector<std::int32_t> coeffaccess; // start of each sub-band block in the output
    // Work rows of a run, kept from one run to the next.
    std::vector<double> low;
    std::vector<double> high;
};

// A rectangle of the coefficient array read as a table of cols columns,
// rows and columns inclusive.
struct sWaveletBand
{
    std::int32_t firstCol;
    std::int32_t firstRow;
    std::int32_t lastCol;
    std::int32_t lastRow;
};

// Taps of the named wavelet; -1 for a name the table does not know.
std::int32_t FilterLength(const QString& name);
// Fills the four filters of the named wavelet (each FilterLength(name) taps).
// Only "haar", "db1" and "db2" carry their coefficients here; false for any
// other name, the filters untouched.
bool FilterCoefficients(const QString& name, double* lpd, double* hpd, double* lpr, double* hpr);
// ln(length / (taps - 1)) / ln 2 rounded to the nearest integer; 0 when the
// length is not positive or the taps are fewer than 2.
std::int32_t MaxLevels(std::int32_t length, std::int32_t taps);

// A new wavelet of the named filters; throws ExceptionEx for a name without
// coefficients.
std::unique_ptr<sWave> WaveInit(const QString& name);
// A new transform set-up with extension "per". Methods "dwt", "swt" and
// "modwt" (either case); throws ExceptionEx when J is below 1 or above what
// the sizes allow for this wavelet, for "swt" on sizes that are not multiples
// of 2^J, for "modwt" with a wavelet that is not orthogonal, or for another
// method.
std::unique_ptr<sWaveTransform2D> WaveTransform2DInit(const sWave& wave, const QString& method, std::int32_t rows,
                                                      std::int32_t cols, std::int32_t J);
// "dwt" accepts "per" and "sym", the other methods only "per"; another
// extension throws ExceptionEx and leaves the set-up as it was.
void SetTransform2DExtension(sWaveTransform2D& transform, const QString& extension);
// Runs the transform on rows x cols doubles (row-major) into output, resized
// to the output length. Only the periodic extension is built: a set-up with
// "sym" throws ExceptionEx here.
void Dwt2D(sWaveTransform2D& transform, const double* input, std::vector<double>& output);
// One analysis step: m approximation and m detail values from n samples read
// with the given stride, written with the output stride. An odd n is first
// extended by repeating its last sample.
void DwtPeriodicStride(const double* input, std::int32_t n, const double* lpd, const double* hpd, std::int32_t L,
                       double* approximation, std::int32_t m, double* detail, std::int32_t inputStride,
                       std::int32_t outputStride);

class TWavelet2D
{
public:
    // Init(cols, rows, levels).
    TWavelet2D(std::int32_t cols, std::int32_t rows, std::int32_t levels);

    TWavelet2D(const TWavelet2D&) = delete;
    TWavelet2D& operator=(const TWavelet2D&) = delete;

    // Sizes, input, "db2", "modwt" set-up with extension "per"; throws
    // ExceptionEx when the sizes do not allow the levels.
    void Init(std::int32_t cols, std::int32_t rows, std::int32_t levels);
    // input[r x cols + c] = grid[r][c] for r < rows, c < cols.
    void LoadGrid(const sMatrix<std::int32_t>& grid);
    // coefficients = the transform of input.
    void Run();
    // Sum of the band's coefficients in extended precision; 0 when firstRow > lastRow.
    long double BandSum(const sWaveletBand& band) const;
    void Free();

    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::int32_t levels = 0;
    std::unique_ptr<sWave> wave;
    std::unique_ptr<sWaveTransform2D> transform;
    std::vector<double> input;
    std::vector<double> coefficients; // empty before the first run
};
