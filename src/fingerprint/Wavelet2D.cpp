#include "fingerprint/Wavelet2D.h"

#include <algorithm>
#include <cmath>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

const QString kUnit = QStringLiteral("Wavelet2D");

[[noreturn]] void Fail(int line, const char* function, const QString& message, const QString& details)
{
    throw ExceptionEx(kUnit, line, QString::fromLatin1(function), message, eLogLevel::Error, details, -1);
}

// db2, the published low-pass reconstruction filter: (1 + sqrt 3, 3 + sqrt 3,
// 3 - sqrt 3, 1 - sqrt 3) / (4 sqrt 2).
constexpr double kDb2[4] = {0.48296291314453414337, 0.83651630373780790558, 0.22414386804201338103,
                            -0.12940952255126038117};
constexpr double kHaar[2] = {0.70710678118654752440, 0.70710678118654752440};

// The number N after a family prefix, or -1 when the rest is not a plain number.
int Suffix(const QString& name, qsizetype prefixLength)
{
    const QString rest = name.mid(prefixLength);
    if (rest.isEmpty() || rest.size() > 2)
        return -1;
    for (const QChar ch : rest)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
    if (rest.size() == 2 && rest[0] == QLatin1Char('0'))
        return -1;
    return rest.toInt();
}

struct sBiorLength
{
    const char* suffix;
    std::int32_t taps;
};

constexpr sBiorLength kBiorLengths[] = {
    {"1.1", 2},  {"1.3", 6},  {"1.5", 10}, {"2.2", 6},  {"2.4", 10}, {"2.6", 14}, {"2.8", 18},
    {"3.1", 4},  {"3.3", 8},  {"3.5", 12}, {"3.7", 16}, {"3.9", 20}, {"4.4", 10}, {"5.5", 12},
    {"6.8", 18},
};

bool IsOneOf(const QString& value, const char* a, const char* b)
{
    return value == QLatin1String(a) || value == QLatin1String(b);
}

} // namespace

std::int32_t FilterLength(const QString& name)
{
    if (name == QLatin1String("haar"))
        return 2;
    if (name.startsWith(QLatin1String("db"))) {
        const int n = Suffix(name, 2);
        return n >= 1 && n <= 38 ? 2 * n : -1;
    }
    if (name.startsWith(QLatin1String("sym"))) {
        const int n = Suffix(name, 3);
        return n >= 2 && n <= 20 ? 2 * n : -1;
    }
    if (name.startsWith(QLatin1String("coif"))) {
        const int n = Suffix(name, 4);
        return n >= 1 && n <= 17 ? 6 * n : -1;
    }
    const qsizetype prefix = name.startsWith(QLatin1String("rbior")) ? 5
                             : name.startsWith(QLatin1String("bior")) ? 4
                                                                      : 0;
    if (prefix > 0) {
        const QString suffix = name.mid(prefix);
        for (const sBiorLength& b : kBiorLengths)
            if (suffix == QLatin1String(b.suffix))
                return b.taps;
        return -1;
    }
    if (name == QLatin1String("meyer"))
        return 102;
    return -1;
}

bool FilterCoefficients(const QString& name, double* lpd, double* hpd, double* lpr, double* hpr)
{
    const double* rec = nullptr;
    int taps = 0;
    if (name == QLatin1String("haar") || name == QLatin1String("db1")) {
        rec = kHaar;
        taps = 2;
    } else if (name == QLatin1String("db2")) {
        rec = kDb2;
        taps = 4;
    } else {
        return false;
    }
    // lpr is the published filter and lpd the same reversed; hpd[m] is lpr[m]
    // negated when taps - 1 - m is odd, hpr[m] is lpd[m] negated when m is odd.
    for (int m = 0; m < taps; ++m) {
        lpr[m] = rec[m];
        lpd[m] = rec[taps - 1 - m];
    }
    for (int m = 0; m < taps; ++m) {
        hpd[m] = (taps - 1 - m) % 2 != 0 ? -lpr[m] : lpr[m];
        hpr[m] = m % 2 != 0 ? -lpd[m] : lpd[m];
    }
    return true;
}

std::int32_t MaxLevels(std::int32_t length, std::int32_t taps)
{
    if (length <= 0 || taps < 2)
        return 0;
    const double levels = std::log(static_cast<double>(length) / (taps - 1)) / std::log(2.0);
    return static_cast<std::int32_t>(std::lround(levels));
}

std::unique_ptr<sWave> WaveInit(const QString& name)
{
    const std::int32_t taps = FilterLength(name);
    auto wave = std::make_unique<sWave>();
    if (taps > 0)
        wave->params.assign(static_cast<std::size_t>(4 * taps), 0.0);
    double* p = wave->params.data();
    if (taps <= 0 || !FilterCoefficients(name, p, p + taps, p + 2 * taps, p + 3 * taps))
        Fail(__LINE__, "WaveInit", QStringLiteral("Unknown wavelet filter"), name);
    wave->name = name;
    wave->filtlength = wave->lpd_len = wave->hpd_len = wave->lpr_len = wave->hpr_len = taps;
    wave->lpd = p;
    wave->hpd = p + taps;
    wave->lpr = p + 2 * taps;
    wave->hpr = p + 3 * taps;
    return wave;
}

std::unique_ptr<sWaveTransform2D> WaveTransform2DInit(const sWave& wave, const QString& method, std::int32_t rows,
                                                      std::int32_t cols, std::int32_t J)
{
    const QString sizes = QString::number(rows) + QLatin1Char('x') + QString::number(cols);
    if (rows < 1 || cols < 1)
        Fail(__LINE__, "WaveTransform2DInit", QStringLiteral("Wavelet transform size out of range"), sizes);
    const std::int32_t maxLevels = std::min(MaxLevels(rows, wave.filtlength), MaxLevels(cols, wave.filtlength));
    if (J > maxLevels)
        Fail(__LINE__, "WaveTransform2DInit", QStringLiteral("Too many wavelet levels for the picture size"),
             sizes + QStringLiteral(" J=") + QString::number(J) + QStringLiteral(" Max=") +
                 QString::number(maxLevels));
    if (J < 1)
        Fail(__LINE__, "WaveTransform2DInit", QStringLiteral("Wavelet levels must be at least 1"),
             QStringLiteral("J=") + QString::number(J));
    if (IsOneOf(method, "swt", "SWT")) {
        // J <= maxLevels keeps 2^J small.
        const std::int32_t period = std::int32_t(1) << J;
        if (rows % period != 0 || cols % period != 0)
            Fail(__LINE__, "WaveTransform2DInit",
                 QStringLiteral("Stationary wavelet transform needs sizes that are multiples of 2^J"),
                 sizes + QStringLiteral(" J=") + QString::number(J));
    } else if (IsOneOf(method, "modwt", "MODWT")) {
        const QString& n = wave.name;
        if (!n.contains(QLatin1String("haar")) && !n.contains(QLatin1String("db")) &&
            !n.contains(QLatin1String("sym")) && !n.contains(QLatin1String("coif")))
            Fail(__LINE__, "WaveTransform2DInit",
                 QStringLiteral("Maximal overlap wavelet transform needs an orthogonal wavelet"), n);
    } else if (!IsOneOf(method, "dwt", "DWT")) {
        Fail(__LINE__, "WaveTransform2DInit", QStringLiteral("Unknown wavelet transform method"), method);
    }

    auto wt = std::make_unique<sWaveTransform2D>();
    wt->wave = &wave;
    wt->method = method;
    wt->rows = rows;
    wt->cols = cols;
    wt->outlength = 0;
    wt->J = J;
    wt->MaxIter = maxLevels;
    wt->ext = QStringLiteral("per");
    wt->coeffaccesslength = J == 1 ? 4 : 3 * J + 1;
    wt->dimensions.assign(static_cast<std::size_t>(2 * J), 0);
    wt->coeffaccess.assign(static_cast<std::size_t>(wt->coeffaccesslength), 0);
    return wt;
}

void SetTransform2DExtension(sWaveTransform2D& transform, const QString& extension)
{
    const bool dwt = IsOneOf(transform.method, "dwt", "DWT");
    const bool accepted = extension == QLatin1String("per") || (dwt && extension == QLatin1String("sym"));
    if (!accepted)
        Fail(__LINE__, "SetTransform2DExtension",
             dwt ? QStringLiteral("Wavelet extension must be per or sym") : QStringLiteral("Wavelet extension must be per"),
             extension);
    transform.ext = extension;
}

void DwtPeriodicStride(const double* input, std::int32_t n, const double* lpd, const double* hpd, std::int32_t L,
                       double* approximation, std::int32_t m, double* detail, std::int32_t inputStride,
                       std::int32_t outputStride)
{
    // An odd signal is read as n + 1 samples, the last one repeated, and then
    // periodically: index -1 and n read sample n - 1.
    const std::int32_t period = n % 2 == 0 ? n : n + 1;
    const std::int32_t half = L / 2;
    for (std::int32_t i = 0; i < m; ++i) {
        const std::int32_t t = 2 * i + half;
        double a = 0.0;
        double d = 0.0;
        if (t - (L - 1) >= 0 && t < n) { // inside the signal: no wrap
            const double* x = input + static_cast<std::ptrdiff_t>(t) * inputStride;
            for (std::int32_t l = 0; l < L; ++l, x -= inputStride) {
                a += lpd[l] * *x;
                d += hpd[l] * *x;
            }
        } else {
            for (std::int32_t l = 0; l < L; ++l) {
                std::int32_t j = (t - l) % period;
                if (j < 0)
                    j += period;
                const double x = input[static_cast<std::ptrdiff_t>(j < n ? j : n - 1) * inputStride];
                a += lpd[l] * x;
                d += hpd[l] * x;
            }
        }
        approximation[static_cast<std::ptrdiff_t>(i) * outputStride] = a;
        detail[static_cast<std::ptrdiff_t>(i) * outputStride] = d;
    }
}

void Dwt2D(sWaveTransform2D& transform, const double* input, std::vector<double>& output)
{
    sWaveTransform2D& wt = transform;
    const sWave& wave = *wt.wave;
    const std::int32_t J = wt.J;
    if (wt.ext != QLatin1String("per"))
        Fail(__LINE__, "Dwt2D", QStringLiteral("Only the periodic wavelet extension is built"), wt.ext);

    // Level sizes, halving with rounding up; level J first in dimensions.
    std::int32_t r = wt.rows;
    std::int32_t c = wt.cols;
    std::int32_t total = 0;
    for (std::int32_t k = 1; k <= J; ++k) {
        r = static_cast<std::int32_t>(std::ceil(0.5 * r));
        c = static_cast<std::int32_t>(std::ceil(0.5 * c));
        wt.dimensions[static_cast<std::size_t>(2 * (J - k))] = r;
        wt.dimensions[static_cast<std::size_t>(2 * (J - k) + 1)] = c;
        total += 3 * r * c;
    }
    total += r * c;
    wt.outlength = total;
    output.assign(static_cast<std::size_t>(total), 0.0);
    const std::int32_t cols1 = wt.dimensions[static_cast<std::size_t>(2 * (J - 1) + 1)];
    const std::size_t workSize = static_cast<std::size_t>(wt.rows) * static_cast<std::size_t>(cols1);
    if (wt.low.size() < workSize) {
        wt.low.resize(workSize);
        wt.high.resize(workSize);
    }
    double* low = wt.low.data();
    double* high = wt.high.data();
    double* out = output.data();

    const double* source = input;
    std::int32_t ir = wt.rows;
    std::int32_t ic = wt.cols;
    std::int32_t end = total;
    for (std::int32_t k = 1; k <= J; ++k) {
        const std::int32_t rk = wt.dimensions[static_cast<std::size_t>(2 * (J - k))];
        const std::int32_t ck = wt.dimensions[static_cast<std::size_t>(2 * (J - k) + 1)];
        const std::int32_t s = rk * ck;
        for (std::int32_t i = 0; i < ir; ++i)
            DwtPeriodicStride(source + static_cast<std::ptrdiff_t>(i) * ic, ic, wave.lpd, wave.hpd, wave.filtlength,
                              low + static_cast<std::ptrdiff_t>(i) * ck, ck, high + static_cast<std::ptrdiff_t>(i) * ck,
                              1, 1);
        const std::int32_t hh = end - s;
        const std::int32_t hl = end - 2 * s;
        const std::int32_t lh = end - 3 * s;
        const std::int32_t ll = end - 4 * s;
        const std::size_t at = static_cast<std::size_t>(3 * (J - k));
        wt.coeffaccess[at + 1] = lh;
        wt.coeffaccess[at + 2] = hl;
        wt.coeffaccess[at + 3] = hh;
        end -= 3 * s;
        for (std::int32_t j = 0; j < ck; ++j) {
            DwtPeriodicStride(low + j, ir, wave.lpd, wave.hpd, wave.filtlength, out + ll + j, rk, out + lh + j, ck, ck);
            DwtPeriodicStride(high + j, ir, wave.lpd, wave.hpd, wave.filtlength, out + hl + j, rk, out + hh + j, ck, ck);
        }
        source = out + ll;
        ir = rk;
        ic = ck;
    }
    wt.coeffaccess[0] = 0;
}

TWavelet2D::TWavelet2D(std::int32_t cols_, std::int32_t rows_, std::int32_t levels_)
{
    Init(cols_, rows_, levels_);
}

void TWavelet2D::Init(std::int32_t cols_, std::int32_t rows_, std::int32_t levels_)
{
    Free();
    auto newWave = WaveInit(QStringLiteral("db2"));
    auto newTransform = WaveTransform2DInit(*newWave, QStringLiteral("modwt"), rows_, cols_, levels_);
    SetTransform2DExtension(*newTransform, QStringLiteral("per"));
    cols = cols_;
    rows = rows_;
    levels = levels_;
    input.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), 0.0);
    wave = std::move(newWave);
    transform = std::move(newTransform);
}

void TWavelet2D::LoadGrid(const sMatrix<std::int32_t>& grid)
{
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < cols; ++c)
            input[static_cast<std::size_t>(r * cols + c)] = grid[r][c];
}

void TWavelet2D::Run()
{
    Dwt2D(*transform, input.data(), coefficients);
}

long double TWavelet2D::BandSum(const sWaveletBand& band) const
{
    long double sum = 0.0L;
    for (std::int32_t r = band.firstRow; r <= band.lastRow; ++r)
        for (std::int32_t c = band.firstCol; c <= band.lastCol; ++c)
            sum += coefficients[static_cast<std::size_t>(r * cols + c)];
    return sum;
}

void TWavelet2D::Free()
{
    input = {};
    coefficients = {};
    transform.reset();
    wave.reset();
}
