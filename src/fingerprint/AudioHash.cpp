#include "fingerprint/AudioHash.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("AudioHash");

constexpr std::int32_t kSegments = 8;
constexpr std::int32_t kFramesPerSegment = 3;
constexpr std::int32_t kFrameGap = 204; // samples between the frames of a segment
constexpr std::int32_t kSilenceLevel = 300;

double Mel(double hz)
{
    return 1125.0 * std::log(1.0 + hz / 700.0);
}

double Hz(double mel)
{
    return 700.0 * (std::exp(mel / 1125.0) - 1.0);
}

// The mono value of frame j: the mean of the first two channels.
inline std::int32_t Mono(const std::int16_t* pcm, std::int64_t j, std::int32_t channels)
{
    if (channels < 1)
        return 0;
    if (channels == 1)
        return pcm[j];
    const std::int16_t* frame = pcm + j * channels;
    return (std::int32_t(frame[0]) + std::int32_t(frame[1])) >> 1;
}

} // namespace

TMelFilter::TMelFilter(std::int32_t startBin_, std::int32_t endBin_)
    : startBin(startBin_),
      endBin(endBin_),
      width(endBin_ - startBin_ + 1),
      half(width >> 1),
      even(width % 2 == 0),
      weights(static_cast<std::size_t>(width > 0 ? width : 0), 0.0f)
{
    if (width <= 2) {
        for (float& w : weights)
            w = 1.0f;
        return;
    }
    // Each weight is the previous one plus or minus the single-precision step.
    const std::int32_t top = even ? half - 1 : half; // the first weight of the top
    const float step = 1.0f / static_cast<float>(top);
    for (std::int32_t i = 1; i <= top; ++i)
        weights[i] = weights[i - 1] + step;
    if (even)
        weights[half] = weights[half - 1];
    for (std::int32_t i = half + 1; i < width; ++i)
        weights[i] = weights[i - 1] - step;
}

TMelFilterBank::TMelFilterBank(std::int32_t count_, float lowHz, float highHz)
    : count(count_),
      energies(static_cast<std::size_t>(count_), 0.0f)
{
    const float melLow = static_cast<float>(Mel(lowHz));
    const float melHigh = static_cast<float>(Mel(highHz));
    const float delta = static_cast<float>((melHigh - melLow) / ((count + 1) * 0.5));
    const float halfDelta = static_cast<float>(delta * 0.5);
    const double binsPerHz = double(TAudioHash::kFrameSize) / TAudioHash::kRate;
    filters.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const float m0 = melLow + static_cast<float>(i) * halfDelta;
        const float m1 = m0 + delta;
        filters.emplace_back(static_cast<std::int32_t>(Hz(m0) * binsPerHz), static_cast<std::int32_t>(Hz(m1) * binsPerHz));
    }
}

TAudioHash::TAudioHash(const sAudioItemOps& itemOps_)
    : itemOps(itemOps_),
      buffer(std::make_unique<std::int16_t[]>(static_cast<std::size_t>(capacity))),
      dft(std::make_unique<TDft1d>(kFrameSize, false)),
      dct(std::make_unique<TDct1d>(32)),
      melBank(std::make_unique<TMelFilterBank>(32, 50.0f, 2000.0f))
{
}

TAudioHash::~TAudioHash() = default;

QString TAudioHash::ItemText() const
{
    return itemOps.ItemLogText != nullptr && item != nullptr ? itemOps.ItemLogText(item) : QString();
}

void TAudioHash::InitNewAudio(TScanItem* item_, TAudioStreamInfo* info_)
{
    item = item_;
    info = info_;
    // A refused stream takes no sample, and its hash is never the one of the
    // stream before it.
    accepting_ = false;
    skipped = 0;
    consumed = 0;
    filled = 0;
    if (info == nullptr)
        return;

    const QString function = QStringLiteral("InitNewAudio");
    auto refuse = [&](std::int32_t code, const QString& description, const QString& facts) {
        info->Error = code;
        LogAdd(kUnit, __LINE__, function, description, eLogLevel::Warning, ItemText() + facts, -1);
    };
    if (info->DurationMs <= 14999) {
        refuse(2, QStringLiteral("Cannot process this audio file. Audio stream duration too short."),
               QStringLiteral("\r\nDuration: ") + QString::number(info->DurationMs) +
                   QStringLiteral("ms. Should be greater or equal to ") + QStringLiteral("15000") +
                   QStringLiteral("ms."));
        return;
    }
    if (info->SampleRate <= kRate - 1) {
        refuse(99, QStringLiteral("Cannot process this audio file. Audio stream sample rate too low."),
               QStringLiteral("\r\nSample rate: ") + QString::number(info->SampleRate) +
                   QStringLiteral("Hz. Should be greater or equal to ") + QStringLiteral("6300") +
                   QStringLiteral("Hz."));
        return;
    }
    if (info->BytesPerSample != requiredBytesPerSample) {
        refuse(99, QStringLiteral("Cannot process this audio file. Channel sample size should be 2 bytes."),
               QStringLiteral("\r\nThis file has ") + QString::number(info->BytesPerSample) +
                   QStringLiteral(" bytes channel sample size."));
        return;
    }
    // The decoders size their blocks by the channel count.
    if (info->Channels < 1) {
        refuse(99, QStringLiteral("Cannot process this audio file. Audio stream has no channel."),
               QStringLiteral("\r\nChannels: ") + QString::number(info->Channels) +
                   QStringLiteral(". Should be greater or equal to ") + QStringLiteral("1") + QStringLiteral("."));
        return;
    }
    step = static_cast<float>(info->SampleRate) / static_cast<float>(kRate);
    threshold_ = 6000000 / info->SampleRate;
    accepting_ = true;
}

bool TAudioHash::SetRate(std::int32_t rate)
{
    if (!accepting_ || info == nullptr || rate == info->SampleRate)
        return true;
    if (filled != 0)
        return false;
    if (rate <= kRate - 1) {
        accepting_ = false;
        info->Error = 99;
        LogAdd(kUnit, __LINE__, QStringLiteral("InitNewAudio"),
               QStringLiteral("Cannot process this audio file. Audio stream sample rate too low."), eLogLevel::Warning,
               ItemText() + QStringLiteral("\r\nSample rate: ") + QString::number(rate) +
                   QStringLiteral("Hz. Should be greater or equal to ") + QStringLiteral("6300") + QStringLiteral("Hz."));
        return true;
    }
    skipped = skipped * rate / info->SampleRate;
    info->SampleRate = rate;
    step = static_cast<float>(rate) / static_cast<float>(kRate);
    threshold_ = 6000000 / rate;
    return true;
}

std::int32_t TAudioHash::FindSoundStart(const std::int16_t* pcm, std::int32_t frames, std::int32_t channels) const
{
    if (pcm == nullptr || frames <= 0)
        return -1;
    if (frames == 1)
        return Mono(pcm, 0, channels) != 0 ? 0 : -1;

    std::int32_t start = -1;
    std::int32_t prev = Mono(pcm, 0, channels);
    for (std::int32_t i = 0; i + 1 < frames; ++i) {
        const std::int32_t cur = Mono(pcm, i + 1, channels);
        if (std::abs(cur - prev) > threshold_ || std::abs(prev) > kSilenceLevel) {
            start = i;
            break;
        }
        prev = cur;
    }
    if (start == -1)
        return -1;

    // On to the next local maximum on a rising edge, minimum otherwise.
    const bool rising = Mono(pcm, start + 1, channels) > Mono(pcm, start, channels);
    for (std::int32_t j = start; j + 1 < frames; ++j) {
        const std::int32_t a = Mono(pcm, j, channels);
        const std::int32_t b = Mono(pcm, j + 1, channels);
        if (rising ? b < a : b > a)
            return j;
    }
    return start;
}

std::int32_t TAudioHash::PushSamples(const std::int16_t* pcm, std::int32_t frames, std::int32_t channels)
{
    if (!accepting_ || filled >= capacity)
        return 0;
    if (pcm == nullptr || frames <= 0 || channels < 1)
        return capacity - filled;

    if (filled == 0) {
        const std::int32_t p = FindSoundStart(pcm, frames, channels);
        if (p == -1) {
            skipped += frames;
            return capacity - filled;
        }
        skipped += p;
        info->AudibleDurationMs =
            static_cast<std::int32_t>(std::int64_t(info->DurationMs) - skipped * 1000 / info->SampleRate);
        pcm += std::int64_t(p) * channels;
        frames -= p;
    }

    // Output sample n is input frame floor(n x step) from the start of the sound.
    for (std::int32_t n = filled; n < capacity; ++n) {
        const std::int64_t idx = static_cast<std::int64_t>(double(n) * double(step)) - consumed;
        if (idx >= frames)
            break;
        buffer[n] = static_cast<std::int16_t>(Mono(pcm, idx, channels));
        filled = n + 1;
    }
    consumed += frames;
    return capacity - filled;
}

std::uint32_t TAudioHash::HashWord(const float* c)
{
    std::uint32_t word = c[2] > c[3] ? 1u : 0u;
    for (std::int32_t k = 1; k < 32; ++k)
        if (c[k] > 0.0f)
            word |= 1u << k;
    return word;
}

void TAudioHash::ComputeHash(TAudioStreamInfo* info_)
{
    if (info_ == nullptr)
        return;
    info_->Error = 0;
    if (filled != capacity) {
        info_->Error = 1;
        return;
    }
    std::uint32_t* words = itemOps.AudioSubHashes != nullptr && item != nullptr ? itemOps.AudioSubHashes(item) : nullptr;
    if (words == nullptr) {
        if (LogWants(eLogLevel::Verbose))
            LogAdd(kUnit, __LINE__, QStringLiteral("ComputeHash"),
                   QStringLiteral("No audio fingerprint array for this file: the fingerprint is not computed."),
                   eLogLevel::Verbose, ItemText(), -1);
        return;
    }

    // Segments 2.09 s apart; the last frame ends 2 samples before the buffer.
    const std::int32_t stride = (capacity - (kFrameSize + 2 * kFrameGap)) / (kSegments - 1);
    std::uint32_t hash[kAudioSubHashCount];
    const sSpectrumValue* spectrum = dft->output.values.get();
    for (std::int32_t s = 0; s < kSegments; ++s)
        for (std::int32_t f = 0; f < kFramesPerSegment; ++f) {
            dft->Transform(buffer.get() + s * stride + f * kFrameGap, true);
            for (std::int32_t i = 0; i < melBank->count; ++i) {
                const TMelFilter& filter = melBank->filters[static_cast<std::size_t>(i)];
                double e = 0.0;
                for (std::int32_t k = 0; k < filter.width; ++k)
                    e += double(spectrum[filter.startBin + k].power) * filter.weights[static_cast<std::size_t>(k)];
                melBank->energies[static_cast<std::size_t>(i)] =
                    static_cast<float>(std::log(double(static_cast<float>(e + 1.0))));
            }
            dct->FastDCT(melBank->energies.data());
            hash[s * kFramesPerSegment + f] = HashWord(dct->result.get());
        }
    std::memcpy(words, hash, sizeof hash);
}
