#include "platform/FormatSettings.h"

#include <mutex>
#include <optional>

namespace {
std::mutex gFormatLock;
std::optional<TFormatSettings> gFormat;
}

TFormatSettings FormatSettingsFromLocale(const QLocale& locale)
{
    TFormatSettings settings;
    settings.DecimalSeparator = locale.decimalPoint();
    settings.ThousandSeparator = locale.groupSeparator();
    return settings;
}

TFormatSettings GetFormatSettings()
{
    std::lock_guard<std::mutex> lock(gFormatLock);
    if (!gFormat)
        gFormat = FormatSettingsFromLocale(QLocale::system());
    return *gFormat;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    std::lock_guard<std::mutex> lock(gFormatLock);
    gFormat = settings;
}
