#include "mediabase/DecoderSettings.h"

#include <mutex>

namespace {

std::mutex gSettingsLock;
sDecoderSettings gSettingsCopy;

} // namespace

void SetDecoderSettings(const sDecoderSettings& settings)
{
    std::lock_guard<std::mutex> lock(gSettingsLock);
    gSettingsCopy = settings;
}

sDecoderSettings GetDecoderSettings()
{
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return gSettingsCopy;
}
