#pragma once

// The settings the decoders read, in one record: the decoders stand below the
// settings, so the start-up hands them a copy after the settings load and
// whenever they are saved. The defaults are the program's own.
//
// Thread-safety: any thread may set or read; a reader gets a whole record.

#include <cstddef>
#include <cstdint>

struct sDecoderSettings
{
    // Video sampling windows and steps, in ms ("Scan\Video").
    std::int32_t S0ND = 95000;   // length of the first window
    std::int32_t S1ND = 95000;   // length of the second window
    std::int32_t S0NE = 400000;  // latest end of the first window
    std::int32_t S1NE = 800000;  // latest end of the second window
    std::int32_t S0NME = 30000;  // margin before the end kept by the first window
    std::int32_t S1NME = 30000;  // margin before the end kept by the second window
    std::int32_t SPKF = 950;     // step between sampled frames
    std::int32_t SPRS = 1000;    // step of gap completion; -1 switches it off
    // 2: the video thumbnail is made from a frame decoded while sampling.
    std::int32_t ThumbMethodVideo = 2;
    std::int32_t VideoStripeNum = 6;      // most stripe pictures per video
    std::int32_t VideoStripeHeight = 60;  // pixels
    std::int32_t VideoStripeHamDist = 12; // bits a new stripe's frame hash must differ by
    // Length in ms after which the internal player's WAV buffer stops growing
    // ("Scan").
    std::int32_t IPCMD = 15000;
    // Image limits of the image comparison ("Misc").
    std::int32_t ImageSizeMin = 8;              // smallest width and height, pixels
    std::int32_t ImageResolutionMax = 50000000; // most pixels, width x height
};

void SetDecoderSettings(const sDecoderSettings& settings);
sDecoderSettings GetDecoderSettings();

// Sides under this are too small for the image comparison, whatever
// ImageSizeMin says.
constexpr std::int32_t kImageSideFloor = 24;

// True when a side is under kImageSideFloor or under sizeMin.
bool IsImageTooSmall(std::int32_t width, std::int32_t height, std::int32_t sizeMin);
// True when width x height, formed in 64 bits, is over resolutionMax.
bool IsImageTooLarge(std::int32_t width, std::int32_t height, std::int64_t resolutionMax);

// Bounds that no real picture, video or sound reaches, held by every decoder
// so that a few crafted bytes cannot declare their way to gigabytes of memory
// and minutes of work.
//
// The most pixels of one decoded picture or video frame: 8192 x 8192. The
// largest video in use is 8K (8192 x 4320, 35 megapixels); a frame of twice
// that is refused by the decoder with its error, as a damaged file is.
constexpr std::int64_t kMaxDecodedPixels = std::int64_t(8192) * 8192;
// The most bytes of one allocation of the media libraries: 1 GiB. A frame at
// the pixel bound in 16 bits a channel with alpha takes 512 MiB; no sound
// frame or tag comes near (a crafted WAV can ask for 2 GiB for one text).
// The image readers' picture buffers keep to the same bound.
constexpr std::size_t kMaxDecoderAllocation = std::size_t(1) << 30;
