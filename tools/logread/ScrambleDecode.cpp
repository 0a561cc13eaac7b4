#include "logread/ScrambleDecode.h"

#include "lib/CharCrypt.h"

namespace logread {

QString Unscramble(const QString& scrambled)
{
    if (scrambled.size() < 2)
        return {};
    const char16_t* units = reinterpret_cast<const char16_t*>(scrambled.utf16());
    const std::size_t n = std::uint16_t(units[0] ^ units[1]);
    const std::size_t seed = std::uint16_t(units[1] ^ 0xA55A);
    if (n + 2 != std::size_t(scrambled.size()))
        return {};
    QString text(static_cast<qsizetype>(n), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const std::size_t start = (n + seed % 256) % CharCrypt::kKeyCount;
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<char16_t>(units[k + 2]
                                       ^ ((CharCrypt::KeyTable[(start + k) % CharCrypt::kKeyCount] + n) & 0xFFFF));
    CharCrypt::MirrorSwap(out, n);
    return text;
}

} // namespace logread
