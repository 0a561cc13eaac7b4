#include "common/AVTestLib.h"

#include <algorithm>

#include "common/TestUtil.h"

namespace testutil {

bool EnsureAVLoaded()
{
    if (IsAVcodecUsable())
        return true;
    FreeRessources();
    return !LoadRessources(QString());
}

std::vector<std::pair<QString, QByteArray>> DamagedMedia(const QByteArray& whole)
{
    std::vector<std::pair<QString, QByteArray>> damaged = {
        {QStringLiteral("empty"), QByteArray()},
        {QStringLiteral("head"), whole.left(100)},
        {QStringLiteral("half"), whole.left(whole.size() / 2)},
        {QStringLiteral("tail"), whole.left(whole.size() - 7)},
    };
    QByteArray flipped = whole;
    for (int i = 0; i < std::min<int>(64, int(flipped.size())); ++i)
        flipped[i] = char(flipped[i] ^ 0xFF);
    damaged.emplace_back(QStringLiteral("header flipped"), flipped);
    QByteArray noisy = whole;
    if (!noisy.isEmpty()) {
        const QByteArray noise = PseudoRandomBytes(std::size_t(noisy.size()) / 50 + 1, 11);
        for (int i = 0; i < noise.size(); ++i)
            noisy[(i * 50 + 200) % noisy.size()] = noise[i];
    }
    damaged.emplace_back(QStringLiteral("noise"), noisy);
    return damaged;
}

} // namespace testutil
