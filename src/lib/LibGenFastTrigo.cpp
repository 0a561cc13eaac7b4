#include "lib/LibGenFastTrigo.h"

#include <cmath>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

TFastTrigo::TFastTrigo(std::int32_t n)
    : N(n)
{
    if (n % 4 != 0)
        throw ExceptionEx(QStringLiteral("LibGen.cpp"), 3466, QStringLiteral("TFastTrigo"),
                          QStringLiteral("FastTrigo conceptual error!!!"), eLogLevel::Error,
                          QString::number(n) + QStringLiteral(" is not devided by 4"), -1);
    // The quarter points below need at least four entries.
    if (n <= 0)
        throw ExceptionEx(QStringLiteral("LibGen.cpp"), __LINE__, QStringLiteral("TFastTrigo"),
                          QStringLiteral("FastTrigo conceptual error!!!"), eLogLevel::Error,
                          QString::number(n) + QStringLiteral(" is not positive"), -1);

    const std::int32_t q = n / 4;
    const std::int32_t h = n / 2;
    Cos = std::make_unique<float[]>(static_cast<std::size_t>(n));
    Sin = std::make_unique<float[]>(static_cast<std::size_t>(n));
    float* c = Cos.get();
    float* s = Sin.get();

    for (std::int32_t i = 0; i < q; ++i)
        c[i] = static_cast<float>(std::cos(i * 6.283185307179586 / n));
    c[q] = 0.0f;
    for (std::int32_t j = 0; j <= h - q - 1; ++j) // second quarter, mirrored and negated; sets c[h] = -1
        c[q + 1 + j] = -c[q - 1 - j];
    for (std::int32_t j = 0; j <= n - h - 2; ++j) // second half mirrors the first around h
        c[h + 1 + j] = c[h - 1 - j];

    // The sine is the cosine three quarters on.
    for (std::int32_t k = 0; k < q; ++k)
        s[k] = c[n - q + k];
    for (std::int32_t k = 0; k <= h - q - 1; ++k)
        s[q + k] = c[k];
    for (std::int32_t k = 0; k <= n - h - 1; ++k)
        s[h + k] = -s[k];
}
