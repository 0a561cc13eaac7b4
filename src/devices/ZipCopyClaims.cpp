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
    const std::uint64_t others = claims_->Others(folder);
    if (volume < 0 || others <= std::uint64_t(volume))
        return others;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        LogAdd(QStringLiteral("ZipCopies"), __LINE__, QStringLiteral("TCopyRoom"),
               QStringLiteral("Other processes' claims larger than the volume not believed"), eLogLevel::Warning,
               folder + QStringLiteral(" Claims=") + QString::number(others) + QStringLiteral(" Volume=")
                   + QString::number(volume));
    return 0;
}

void TCopyClaims::Set(const QString& folder, std::uint64_t claimed)
{
    if (claims_)
        claims_->Set(folder, claimed);
}
