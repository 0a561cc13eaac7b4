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

bool IsImageTooSmall(std::int32_t width, std::int32_t height, std::int32_t sizeMin)
{
    return width < kImageSideFloor || height < kImageSideFloor || width < sizeMin || height < sizeMin;
}

bool IsImageTooLarge(std::int32_t width, std::int32_t height, std::int64_t resolutionMax)
{
    return std::int64_t(width) * std::int64_t(height) > resolutionMax;
}
