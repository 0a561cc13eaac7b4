#include "devices/ZipCopyClaims.h"

#include <atomic>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"

TCopyClaims::TCopyClaims(const QString& shared)
{
    if (!shared.isEmpty())
        claims_.emplace(shared);
}

std::uint64_t TCopyClaims::Others(const QString& folder, std::int64_t volume) const
{
    if (!claims_)
        return 0;
    int disbelieved = 0;
    const std::uint64_t others =
        claims_->Others(folder, volume >= 0 ? std::uint64_t(volume) : ~std::uint64_t(0), &disbelieved);
    static std::atomic<bool> said{false};
    if (disbelieved > 0 && !said.exchange(true))
        LogAdd(QStringLiteral("ZipCopies"), __LINE__, QStringLiteral("TCopyRoom"),
               QStringLiteral("Other processes' claims larger than the volume not believed"), eLogLevel::Warning,
               folder + QStringLiteral(" Claims=") + QString::number(disbelieved) + QStringLiteral(" Volume=")
                   + QString::number(volume));
    return others;
}

void TCopyClaims::Set(const QString& folder, std::uint64_t claimed)
{
    if (claims_)
        claims_->Set(folder, claimed);
}
