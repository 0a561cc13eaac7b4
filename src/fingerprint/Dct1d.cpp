#include "fingerprint/Dct1d.h"

#include "fingerprint/BitCount.h"
#include "lib/LibGenFastTrigo.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

std::size_t Count(std::int32_t n)
{
    return static_cast<std::size_t>(n);
}

std::int32_t CheckedLevels(std::int32_t n)
{
    const std::int32_t levels = n >= 1 ? Log2Exact(static_cast<std::uint32_t>(n)) : -1;
    if (levels == -1)
        throw ExceptionEx(QStringLiteral("DCT1D"), __LINE__, QStringLiteral("TDct1d"),
                          QStringLiteral("DCT size must be a power of two"), eLogLevel::Error, QString::number(n),
                          -1);
    return levels;
}

} // namespace

TDct1d::TDct1d(std::int32_t n)
    : pow2(true),
      size(n),
      halfSize(n / 2),
      levels(CheckedLevels(n)),
      matrix(std::make_unique<float[]>(Count(n) * Count(n))),
      result(std::make_unique<float[]>(Count(n)))
{
    // cos(pi m / 2N) = cos(2 pi m / 4N); each row's second half mirrors its
    // first, negated in odd rows.
    const TFastTrigo trigo(4 * n);
    const std::int64_t period = 4 * std::int64_t(n);
    for (std::int32_t v = 0; v < n; ++v) {
        float* row = matrix.get() + Count(v) * Count(n);
        for (std::int32_t k = 0; k < halfSize; ++k) {
            row[k] = trigo.Cos[(std::int64_t(v) * (2 * k + 1)) % period];
            row[n - 1 - k] = v % 2 == 0 ? row[k] : -row[k];
        }
    }
    if (n == 1)
        matrix[0] = 1.0f;

    // Level l keeps the even rows 2r of the level above (the matrix for level
    // 0) as its rows r, and the odd rows 2j + 1 as its rows o/2 + j, each cut
    // to its first o/2 columns. Row o/2 + j yields coefficient 2^l (2j + 1).
    levelMatrices.reserve(Count(levels));
    const float* above = matrix.get();
    std::int32_t aboveColumns = n;
    for (std::int32_t l = 0; l < levels; ++l) {
        const std::int32_t o = n >> l;
        TDctLevel level;
        level.rows = o;
        level.columns = o / 2;
        level.firstOddRow = o / 2;
        level.matrix = std::make_unique<float[]>(Count(o) * Count(o / 2));
        level.indexMap = std::make_unique<std::int32_t[]>(Count(o));
        for (std::int32_t r = 0; r < o; ++r) {
            const std::int32_t from = r < o / 2 ? 2 * r : 2 * (r - o / 2) + 1;
            for (std::int32_t c = 0; c < o / 2; ++c)
                level.matrix[Count(r) * Count(o / 2) + Count(c)] = above[Count(from) * Count(aboveColumns) + Count(c)];
            level.indexMap[Count(r)] = r < o / 2 ? r * (2 << l) : (1 << l) + (r - o / 2) * (2 << l);
        }
        levelMatrices.push_back(std::move(level));
        above = levelMatrices.back().matrix.get();
        aboveColumns = o / 2;
        levelInputs.push_back(std::make_unique<float[]>(Count(o)));
        levelOutputs.push_back(std::make_unique<float[]>(Count(o)));
    }
}

void TDct1d::FastDCT(const float* x)
{
    float* out = result.get();
    if (levels == 0) {
        out[0] = x[0];
        return;
    }

    float* in = levelInputs[0].get();
    for (std::int32_t n = 0; n < halfSize; ++n) {
        in[n] = x[n] + x[size - 1 - n];
        in[halfSize + n] = x[n] - x[size - 1 - n];
    }

    for (std::int32_t l = 0; l + 1 < levels; ++l) {
        const TDctLevel& level = levelMatrices[Count(l)];
        const std::int32_t o = level.rows;
        const std::int32_t h = level.columns;
        float* levelIn = levelInputs[Count(l)].get();
        float* levelOut = levelOutputs[Count(l)].get();
        for (std::int32_t r = 0; r < o; ++r)
            levelOut[r] = 0.0f;
        for (std::int32_t r = level.firstOddRow; r < o; ++r) {
            const float* row = level.matrix.get() + Count(r) * Count(h);
            double y = 0.0;
            for (std::int32_t n = 0; n < h; ++n)
                y += double(row[n]) * levelIn[h + n];
            levelOut[r] = static_cast<float>(y);
            out[level.indexMap[Count(r)]] = levelOut[r];
        }
        float* next = levelInputs[Count(l) + 1].get();
        for (std::int32_t n = 0; n < h / 2; ++n) {
            next[n] = levelIn[n] + levelIn[h - 1 - n];
            next[h / 2 + n] = levelIn[n] - levelIn[h - 1 - n];
        }
    }

    const TDctLevel& last = levelMatrices.back();
    const float* lastIn = levelInputs.back().get();
    out[0] = last.matrix[0] * lastIn[0];
    out[last.indexMap[1]] = last.matrix[1] * lastIn[1];
}
