// One decoded frame of each of FFmpeg's ten sample formats into the 16-bit
// values of the audio fingerprint and of the WAV buffer list.

#include "decode/AVcodec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "common/FfmpegMedia.h"

namespace {

struct sConvCase
{
    const char* name;
    AVSampleFormat format;
    std::vector<std::vector<double>> channels; // per channel, the frame's samples as stored
    std::vector<std::int16_t> fingerprint;     // one value per frame
    std::int32_t wavChannels;
    std::int32_t wavBits;
    std::vector<std::int32_t> wav;             // the list's samples in file order
};

std::int32_t Bytes(AVSampleFormat f)
{
    return TAVcodec::AudioSampleFormatOf(f, 1).BytesPerSample;
}

void Store(AVSampleFormat f, std::uint8_t* at, double v)
{
    // The planar formats follow the five packed ones in the same order.
    switch (f >= AV_SAMPLE_FMT_U8P ? AVSampleFormat(f - AV_SAMPLE_FMT_U8P) : f) {
    case AV_SAMPLE_FMT_U8: {
        const std::uint8_t x = std::uint8_t(v);
        std::memcpy(at, &x, 1);
        break;
    }
    case AV_SAMPLE_FMT_S16: {
        const std::int16_t x = std::int16_t(v);
        std::memcpy(at, &x, 2);
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        const std::int32_t x = std::int32_t(v);
        std::memcpy(at, &x, 4);
        break;
    }
    case AV_SAMPLE_FMT_FLT: {
        const float x = float(v);
        std::memcpy(at, &x, 4);
        break;
    }
    default:
        std::memcpy(at, &v, 8);
        break;
    }
}

// The frame's planes as a decoder hands them over: all channels interleaved
// in plane 0, or one plane per channel.
std::vector<std::vector<std::uint8_t>> Planes(const sConvCase& c)
{
    const bool planar = TAVcodec::AudioSampleFormatOf(c.format, 1).Planar;
    const std::size_t channels = c.channels.size();
    const std::size_t frames = c.channels[0].size();
    const std::size_t b = std::size_t(Bytes(c.format));
    std::vector<std::vector<std::uint8_t>> planes(planar ? channels : 1,
                                                  std::vector<std::uint8_t>((planar ? 1 : channels) * frames * b));
    for (std::size_t ch = 0; ch < channels; ++ch)
        for (std::size_t i = 0; i < frames; ++i) {
            if (planar)
                Store(c.format, planes[ch].data() + i * b, c.channels[ch][i]);
            else
                Store(c.format, planes[0].data() + (i * channels + ch) * b, c.channels[ch][i]);
        }
    return planes;
}

class AudioConvertTest : public ::testing::TestWithParam<sConvCase>
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testutil::LoadSystemFfmpeg()); }
};

TEST_P(AudioConvertTest, FingerprintAndWavValues)
{
    const sConvCase& c = GetParam();
    const std::int32_t channels = std::int32_t(c.channels.size());
    const std::int64_t frames = std::int64_t(c.channels[0].size());
    const sAudioSampleFormat format = TAVcodec::AudioSampleFormatOf(c.format, channels);
    const auto planes = Planes(c);
    const std::uint8_t* p0 = planes[0].data();
    const std::uint8_t* p1 = planes.size() > 1 ? planes[1].data() : nullptr;

    TAVcodec decoder(false, nullptr, nullptr);
    TAudioStreamInfo info;
    info.SampleRate = 44100;
    info.Channels = channels;
    info.BytesPerSample = 2;
    info.DurationMs = 60000;

    // The fingerprint: one value per frame, built in the conversion buffer
    // (a single S16 channel goes to the engine as it is).
    TAudioHash hash;
    hash.InitNewAudio(nullptr, &info);
    ASSERT_EQ(info.Error, 0);
    EXPECT_TRUE(decoder.ConvertAudioFrame(&hash, &info, &format, p0, p1, frames, channels, nullptr));
    if (!(c.format == AV_SAMPLE_FMT_S16 && channels == 1)) {
        for (std::int64_t i = 0; i < frames; ++i)
            EXPECT_EQ(decoder.ConvBuffer[std::size_t(i)], c.fingerprint[std::size_t(i)]) << "frame " << i;
    }

    // The WAV list: its format from the first frame, then the samples.
    TPcmBufferList list(786432);
    EXPECT_TRUE(decoder.ConvertAudioFrame(nullptr, &info, &format, p0, p1, frames, channels, &list));
    EXPECT_EQ(list.FormatTag(), 1);
    EXPECT_EQ(list.ChannelCount(), c.wavChannels);
    EXPECT_EQ(list.BitsPerSample(), c.wavBits);
    EXPECT_EQ(list.SampleRate(), 44100u);
    EXPECT_EQ(list.BlockAlign(), c.wavChannels * c.wavBits / 8);
    ASSERT_EQ(list.TotalFrames, frames);
    ASSERT_EQ(list.Blocks.size(), 1u);
    const std::uint8_t* data = list.Blocks[0].get();
    for (std::size_t k = 0; k < c.wav.size(); ++k) {
        std::int32_t v = 0;
        if (c.wavBits == 8) {
            v = data[k];
        } else {
            std::int16_t s = 0;
            std::memcpy(&s, data + 2 * k, 2);
            v = s;
        }
        EXPECT_EQ(v, c.wav[k]) << "sample " << k;
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kS32Max = 2147483647.0;

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioConvertTest,
    ::testing::Values(
        sConvCase{"FltpStereo", AV_SAMPLE_FMT_FLTP, {{0.5}, {-0.25}}, {3328}, 2, 16, {13312, -6656}},
        sConvCase{"FltStereo", AV_SAMPLE_FMT_FLT, {{0.5}, {-0.25}}, {3328}, 2, 16, {13312, -6656}},
        // Floats outside 16 bits saturate at either end; NaN is 0.
        sConvCase{"DblMonoSaturated",
                  AV_SAMPLE_FMT_DBL,
                  {{1.5, -1.5, kNaN, 0.1}},
                  {32767, -32768, 0, 2662},
                  1,
                  16,
                  {32767, -32768, 0, 2662}},
        sConvCase{"FltMono", AV_SAMPLE_FMT_FLT, {{-0.5, 1.5}}, {-13312, 32767}, 1, 16, {-13312, 32767}},
        sConvCase{"FltpStereoOverFull", AV_SAMPLE_FMT_FLTP, {{1.5}, {1.5}}, {32767}, 2, 16, {32767, 32767}},
        sConvCase{"DblpStereo", AV_SAMPLE_FMT_DBLP, {{0.25, 0.0}, {0.75, -1.0}}, {13312, -13312}, 1, 16,
                  {13312, -13312}},
        // Unsigned 8 bits: packed keeps every channel's bytes, planar gives mono.
        sConvCase{"U8Stereo", AV_SAMPLE_FMT_U8, {{128, 0}, {127, 255}}, {-128, -128}, 2, 8, {128, 127, 0, 255}},
        sConvCase{"U8pStereo", AV_SAMPLE_FMT_U8P, {{128, 0}, {127, 255}}, {-128, -128}, 1, 16, {-128, -128}},
        sConvCase{"U8Mono", AV_SAMPLE_FMT_U8, {{0, 255}}, {-32768, 32512}, 1, 8, {0, 255}},
        sConvCase{"U8Three", AV_SAMPLE_FMT_U8, {{10}, {20}, {30}}, {-28928}, 3, 8, {10, 20, 30}},
        sConvCase{"S32Stereo", AV_SAMPLE_FMT_S32, {{kS32Max}, {kS32Max}}, {32767}, 2, 16, {32767, 32767}},
        sConvCase{"S32pStereo", AV_SAMPLE_FMT_S32P, {{kS32Max}, {-65536.0 * 4}}, {16381}, 1, 16, {16381}},
        sConvCase{"S32Mono", AV_SAMPLE_FMT_S32, {{65536.0 * 3 + 5}}, {3}, 1, 16, {3}},
        // 5.1: the first two channels only.
        sConvCase{"S16FivePointOne",
                  AV_SAMPLE_FMT_S16,
                  {{1000}, {-3001}, {30000}, {30000}, {30000}, {30000}},
                  {-1001},
                  2,
                  16,
                  {1000, -3001}},
        sConvCase{"S16Stereo", AV_SAMPLE_FMT_S16, {{32767, -32768}, {32767, -32768}}, {32767, -32768}, 2, 16,
                  {32767, 32767, -32768, -32768}},
        sConvCase{"S16pStereo", AV_SAMPLE_FMT_S16P, {{100}, {301}}, {200}, 2, 16, {100, 301}},
        sConvCase{"S16Mono", AV_SAMPLE_FMT_S16, {{1234, -5}}, {1234, -5}, 1, 16, {1234, -5}},
        sConvCase{"S16pMono", AV_SAMPLE_FMT_S16P, {{1234, -5}}, {1234, -5}, 1, 16, {1234, -5}}),
    [](const ::testing::TestParamInfo<sConvCase>& info) { return std::string(info.param.name); });

TEST(AudioConvert, OtherFormatsStopWithoutConverting)
{
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    TAVcodec decoder(false, nullptr, nullptr);
    TAudioStreamInfo info;
    info.SampleRate = 44100;
    info.Channels = 2;
    const std::int64_t samples[4] = {1, 2, 3, 4};
    const sAudioSampleFormat format = TAVcodec::AudioSampleFormatOf(AV_SAMPLE_FMT_S64, 2);
    EXPECT_EQ(format.BytesPerSample, 1);
    EXPECT_FALSE(format.Planar);
    TPcmBufferList list(786432);
    EXPECT_FALSE(decoder.ConvertAudioFrame(nullptr, &info, &format, reinterpret_cast<const std::uint8_t*>(samples),
                                           nullptr, 2, 2, &list));
    EXPECT_EQ(list.FormatTag(), 0);
    EXPECT_TRUE(list.Blocks.empty());
}

TEST(AudioConvert, ListStopsWithTheFrameThatReachesTheLength)
{
    // 1152 frames at a time of 44.1 kHz stereo: the list asks for no more
    // with the frame that brings it to 15 s or beyond.
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    TAVcodec decoder(false, nullptr, nullptr);
    decoder.Settings.IPCMD = 15000;
    TAudioStreamInfo info;
    info.SampleRate = 44100;
    info.Channels = 2;
    const sAudioSampleFormat format = TAVcodec::AudioSampleFormatOf(AV_SAMPLE_FMT_S16, 2);
    const std::vector<std::int16_t> pcm(2 * 1152, 7);
    TPcmBufferList list(786432);
    int calls = 0;
    while (decoder.ConvertAudioFrame(nullptr, &info, &format, reinterpret_cast<const std::uint8_t*>(pcm.data()),
                                     nullptr, 1152, 2, &list))
        ASSERT_LT(++calls, 1000);
    const std::int32_t reach = 15 * 44100;
    EXPECT_GE(list.TotalFrames, reach);
    EXPECT_LT(list.TotalFrames - 1152, reach);
}

TEST(AudioConvert, ListEndsWhenTheChannelsChange)
{
    // A stereo list, then frames of one channel (or of three bytes a frame):
    // their bytes are not the list's frames, so nothing of them is stored.
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    TAVcodec decoder(false, nullptr, nullptr);
    TAudioStreamInfo info;
    info.SampleRate = 44100;
    info.Channels = 2;
    const std::vector<std::int16_t> pcm(2 * 64, 7);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
    struct sChange
    {
        AVSampleFormat format;
        std::int32_t channels;
    };
    for (const sChange change : {sChange{AV_SAMPLE_FMT_S16, 1}, sChange{AV_SAMPLE_FMT_U8, 3}}) {
        TPcmBufferList list(786432);
        const sAudioSampleFormat stereo = TAVcodec::AudioSampleFormatOf(AV_SAMPLE_FMT_S16, 2);
        ASSERT_TRUE(decoder.ConvertAudioFrame(nullptr, &info, &stereo, bytes, nullptr, 64, 2, &list));
        const sAudioSampleFormat other = TAVcodec::AudioSampleFormatOf(change.format, change.channels);
        EXPECT_FALSE(decoder.ConvertAudioFrame(nullptr, &info, &other, bytes, nullptr, 64, change.channels, &list));
        EXPECT_EQ(list.TotalFrames, 64);
        EXPECT_EQ(list.ChannelCount(), 2);
        EXPECT_EQ(list.DataSize(), 64u * 4u);
    }
}

} // namespace
