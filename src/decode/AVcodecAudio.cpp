// Audio of the decoder object: the facts of a file's first audio stream, and
// its sound as 16-bit PCM for the audio fingerprint or for a WAV buffer list,
// from any of FFmpeg's ten sample formats.

#include "decode/AVcodec.h"
#include "decode/AVcodecStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/IdCards.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("AVcodec");

constexpr int kTryAgain = -42;
// Full scale of a floating-point sample in 16-bit values.
constexpr double kFloatScale = 26624.0;


// Rounded to the nearest, halves away from zero; AV_NOPTS_VALUE when the
// value has no 64-bit form.
std::int64_t RoundUnits(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return AV_NOPTS_VALUE;
    return std::int64_t(std::round(value));
}

// A floating-point value truncated toward zero into 16 bits: saturated at
// both ends, NaN as 0.
std::int16_t Truncate16(double v)
{
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    if (t >= 32767.0)
        return 32767;
    if (t <= -32768.0)
        return -32768;
    return std::int16_t(t);
}

// Channel c of frame i, as the type of the format.
template <typename T>
T Channel(const std::uint8_t* p0, const std::uint8_t* p1, bool planar, std::int32_t channels, std::int64_t i,
          std::int32_t c)
{
    if (planar)
        return SampleAt<T>(c == 0 ? p0 : p1, i);
    return SampleAt<T>(p0, i * channels + c);
}

// The fingerprint value of frame i: the sample of a single channel, or the
// mean of the first two, in 16 bits.
std::int16_t MonoValue(std::int32_t format, const std::uint8_t* p0, const std::uint8_t* p1, bool planar,
                       std::int32_t channels, std::int64_t i)
{
    const bool one = channels < 2;
    switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P: {
        const std::int32_t l = Channel<std::uint8_t>(p0, p1, planar, channels, i, 0);
        if (one)
            return std::int16_t((l - 128) * 256);
        const std::int32_t r = Channel<std::uint8_t>(p0, p1, planar, channels, i, 1);
        return std::int16_t((l + r) * 128 - 32768);
    }
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: {
        const std::int32_t l = Channel<std::int16_t>(p0, p1, planar, channels, i, 0);
        if (one)
            return std::int16_t(l);
        return std::int16_t((l + Channel<std::int16_t>(p0, p1, planar, channels, i, 1)) >> 1);
    }
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: {
        const std::int64_t l = Channel<std::int32_t>(p0, p1, planar, channels, i, 0);
        if (one)
            return std::int16_t(l >> 16);
        return std::int16_t((l + Channel<std::int32_t>(p0, p1, planar, channels, i, 1)) >> 17);
    }
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: {
        const double l = Channel<float>(p0, p1, planar, channels, i, 0);
        if (one)
            return Truncate16(l * kFloatScale);
        const double r = Channel<float>(p0, p1, planar, channels, i, 1);
        return Truncate16((0.5 * l + 0.5 * r) * kFloatScale);
    }
    default: { // DBL, DBLP
        const double l = Channel<double>(p0, p1, planar, channels, i, 0);
        if (one)
            return Truncate16(l * kFloatScale);
        const double r = Channel<double>(p0, p1, planar, channels, i, 1);
        return Truncate16((0.5 * l + 0.5 * r) * kFloatScale);
    }
    }
}

// Channel c of frame i in 16 bits for a stereo or mono WAV of S16, S32 and
// the floating-point formats.
std::int16_t WavValue(std::int32_t format, const std::uint8_t* p0, const std::uint8_t* p1, bool planar,
                      std::int32_t channels, std::int64_t i, std::int32_t c)
{
    switch (format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        return Channel<std::int16_t>(p0, p1, planar, channels, i, c);
    case AV_SAMPLE_FMT_S32:
        return std::int16_t(Channel<std::int32_t>(p0, p1, planar, channels, i, c) >> 16);
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        return Truncate16(double(Channel<float>(p0, p1, planar, channels, i, c)) * kFloatScale);
    default: // DBL
        return Truncate16(Channel<double>(p0, p1, planar, channels, i, c) * kFloatScale);
    }
}

} // namespace

sAudioSampleFormat TAVcodec::AudioSampleFormatOf(std::int32_t format, std::int32_t channels)
{
    sAudioSampleFormat f;
    f.Format = format;
    f.Channels = channels;
    switch (format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        f.BytesPerSample = 2;
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        f.BytesPerSample = 4;
        break;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        f.BytesPerSample = 8;
        break;
    default:
        f.BytesPerSample = 1;
        break;
    }
    f.Planar = format >= AV_SAMPLE_FMT_U8P && format <= AV_SAMPLE_FMT_DBLP;
    return f;
}

std::int32_t TAVcodec::ProcessAudio(TScanItem* item, TAudioStreamInfo* info, bool factsOnly, TPcmBufferList* list)
{
    const std::int32_t result = AudioOfFile(item, info, factsOnly, list);
    // A run the owner stopped (the opening calls stop too) is reported as such.
    return IsTerminated() ? 1 : result;
}

std::int32_t TAVcodec::AudioOfFile(TScanItem* item, TAudioStreamInfo* info, bool factsOnly, TPcmBufferList* list)
{
    const sThumbnailWriters services = GetThumbnailWriters();
    BeginFile(services, item);

    const bool fingerprint = !factsOnly && list == nullptr;
    auto fail = [&](int line, const QString& message, bool unusable, const QString& details) {
        if (unusable)
            info->Error = 99;
        LogAdd(kUnit, line, QStringLiteral("ProcessAudio"), message, eLogLevel::Error, details, -1);
        // The fingerprint's caller reads only Error: a failure must not read
        // as a fingerprint made.
        if (fingerprint && info->Error == 0)
            info->Error = 99;
        return 3;
    };

    if (!IsAVcodecUsable())
        return fail(__LINE__, QStringLiteral("AVcodec: Dll error!"), true, LogDetails);
    if (!IsPathForFFmpeg(FilePath, filePathBytes_))
        return fail(__LINE__, QStringLiteral("AVcodec: Couldn't open file! UTF8 buffer too small."), false,
                    LogDetails);
    sOpenStream open;
    int r = FilePath.isEmpty() ? AVERROR(ENOENT) : OpenInput(&open.Format);
    if (r != 0) {
        AppendError(r);
        return fail(__LINE__, QStringLiteral("AVcodec: avformat_open_input failed: Couldn't open file!"), false,
                    LogDetails);
    }
    r = FindStreamInfo(open.Format);
    if (r < 0) {
        AppendError(r);
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);
    }
    if (open.Format->nb_streams == 0 || open.Format->duration == AV_NOPTS_VALUE)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);
    int index = -1;
    for (unsigned i = 0; i < open.Format->nb_streams; ++i) {
        if (open.Format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            index = int(i);
            break;
        }
    }
    if (index < 0)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);

    AVStream* stream = open.Format->streams[index];
    TimeBase = stream->time_base;
    const AVCodecID codecId = stream->codecpar->codec_id;
    CodecCard = CodecCards != nullptr ? &CodecCards->GetCard(codecId) : nullptr;
    const AVCodec* codec = AV().avcodec_find_decoder(codecId);
    if (codec == nullptr)
        return fail(__LINE__, QStringLiteral("AVcodec: Codec not found!"), true, LogDetails);
    open.Context = AV().avcodec_alloc_context3(codec);
    if (open.Context == nullptr)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);
    r = AV().avcodec_parameters_to_context(open.Context, stream->codecpar);
    if (r != 0) {
        if (r < 0)
            AppendError(r);
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);
    }
    open.Context->thread_count = 1;
    if (OpenCodec(open.Context, codec, nullptr) < 0)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);

    StreamDurationTB = AudioDurationTB(open.Format, stream, open.Context);
    if (StreamDurationTB == 0 || StreamDurationTB == AV_NOPTS_VALUE)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed! Audio duration undefined."), false,
                    LogDetails + QStringLiteral(" Duration=") + QString::number(StreamDurationTB));
    // Every reader of the sound divides by these.
    const std::int32_t channels = open.Context->ch_layout.nb_channels;
    if (open.Context->sample_rate < 1 || channels < 1)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), true, LogDetails);

    const sAudioSampleFormat format = AudioSampleFormatOf(open.Context->sample_fmt, channels);
    info->SampleRate = open.Context->sample_rate;
    info->Channels = channels;
    info->BytesPerSample = 2;
    info->BitRate = std::int32_t(std::uint32_t(std::uint64_t(open.Context->bit_rate)));
    info->FrameCount = stream->nb_frames;
    info->DurationMs = std::uint32_t(std::int32_t(std::clamp<std::int64_t>(
        UnitsToMs(StreamDurationTB), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max())));
    info->CodecId = codecId;
    if (factsOnly)
        return 0;
    std::int32_t result = 0;
    if (list != nullptr) {
        result = ProcessAudioNext1(info, &format, index, open.Format, open.Context, nullptr, list);
    } else {
        if (audioHash_ == nullptr)
            audioHash_ = std::make_unique<TAudioHash>(services);
        audioHash_->itemOps = services;
        audioHash_->InitNewAudio(item, info);
        result = ProcessAudioNext1(info, &format, index, open.Format, open.Context, audioHash_.get(), nullptr);
    }
    if (result == 3 && fingerprint && info->Error == 0)
        info->Error = 99;
    return result;
}

std::int64_t TAVcodec::AudioDurationTB(AVFormatContext* formatContext, const AVStream* stream,
                                       const AVCodecContext* codecContext) const
{
    if (stream->duration != AV_NOPTS_VALUE)
        return stream->duration;
    const double tn = TimeBase.num;
    const double td = TimeBase.den;
    // A declared frame count: that many of the codec's frames.
    if (stream->nb_frames > 0 && codecContext->frame_size > 0 && codecContext->sample_rate > 0 && tn > 0) {
        const std::int64_t d = RoundUnits(double(stream->nb_frames) * codecContext->frame_size * td
                                          / (double(codecContext->sample_rate) * tn));
        if (d != AV_NOPTS_VALUE && d != 0)
            return d;
    }
    if (formatContext->duration == 0)
        return AV_NOPTS_VALUE;
    if (tn == 0)
        return AV_NOPTS_VALUE;
    const double ms = std::uint32_t(formatContext->duration / 1000);
    return RoundUnits(ms * td / (1000.0 * tn));
}

std::int32_t TAVcodec::ProcessAudioNext1(TAudioStreamInfo* info, const sAudioSampleFormat* format,
                                         std::int32_t streamIndex, AVFormatContext* formatContext,
                                         AVCodecContext* codecContext, TAudioHash* hash, TPcmBufferList* list)
{
    if (info->Error != 0)
        return 0;
    ListSound = false;
    bool goOn = true;
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    std::int32_t result = 0;
    if (packet == nullptr || frame == nullptr) {
        info->Error = 99;
        result = 3;
    }
    while (result == 0) {
        const int r = ReadFrame(formatContext, packet);
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            AppendError(r);
            LogFailure(__LINE__, "ProcessAudio", QStringLiteral("AVcodec failed!"));
            info->Error = 99;
            result = 3;
            break;
        }
        if (packet->stream_index == streamIndex) {
            if (DecodeAudio(codecContext, frame, packet, info, format, hash, list, &goOn) < 0) {
                info->Error = 99;
                result = 3;
            }
        }
        AV().av_packet_unref(packet);
        if (result != 0 || !goOn)
            break;
        if (IsTerminated())
            result = 1;
    }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    if (hash != nullptr)
        hash->ComputeHash(info);
    return result;
}

int TAVcodec::DecodeAudio(AVCodecContext* codecContext, AVFrame* frame, AVPacket* packet, TAudioStreamInfo* info,
                          const sAudioSampleFormat* format, TAudioHash* hash, TPcmBufferList* list, bool* goOn)
{
    int r = AV().avcodec_send_packet(codecContext, packet);
    if (r < 0) {
        AppendError(r);
        LogFailure(__LINE__, "DecodeAudio", QStringLiteral("AVcodec failed!"));
        return r;
    }
    for (;;) {
        r = AV().avcodec_receive_frame(codecContext, frame);
        if (r == AVERROR_EOF || r == AVERROR(EAGAIN) || r == kTryAgain)
            return 0;
        if (r < 0) {
            AppendError(r);
            LogFailure(__LINE__, "DecodeAudio", QStringLiteral("AVcodec failed!"));
            return r;
        }
        if (frame->nb_samples <= 0) {
            AV().av_frame_unref(frame);
            continue;
        }
        // A frame unlike the stream as opened (a damaged stream that changes
        // its sample format or channels) would be read at the wrong sizes:
        // decoding ends before it.
        if (frame->format != format->Format
            || frame->ch_layout.nb_channels != codecContext->ch_layout.nb_channels) {
            AV().av_frame_unref(frame);
            *goOn = false;
            return 0;
        }
        // The sound is read at the rate its frames come at, which a decoder
        // may change from the one the stream gave (HE-AAC doubles it once it
        // meets its high band): taken up while no sound is held, else the
        // sound ends before the change.
        if (frame->sample_rate > 0 && frame->sample_rate != info->SampleRate) {
            const bool held = hash != nullptr ? !hash->SetRate(frame->sample_rate)
                                              : list != nullptr && list->FormatTag() != 0 && ListSound;
            if (held) {
                AV().av_frame_unref(frame);
                *goOn = false;
                return 0;
            }
            // A list of silence only starts again at the new rate.
            if (list != nullptr && list->FormatTag() != 0) {
                list->SetFormat(list->ChannelCount(), frame->sample_rate, list->BitsPerSample());
                list->Clear();
            }
            info->SampleRate = frame->sample_rate;
        }
        const std::uint8_t* plane1 =
            format->Planar && format->Channels >= 2 ? frame->extended_data[1] : nullptr;
        *goOn = ConvertAudioFrame(hash, info, format, frame->extended_data[0], plane1, frame->nb_samples,
                                  codecContext->ch_layout.nb_channels, list);
        AV().av_frame_unref(frame);
        if (!*goOn)
            return 0;
    }
}

bool TAVcodec::ConvertAudioFrame(TAudioHash* hash, TAudioStreamInfo* info, const sAudioSampleFormat* format,
                                 const std::uint8_t* plane0, const std::uint8_t* plane1, std::int64_t frames,
                                 std::int32_t channels, TPcmBufferList* list)
{
    const std::int32_t f = format->Format;
    // Formats beyond the ten (64-bit integers and later ones) are not read:
    // decoding stops, and no fingerprint is completed.
    if (f < AV_SAMPLE_FMT_U8 || f > AV_SAMPLE_FMT_DBLP)
        return false;
    if (frames <= 0)
        return true;
    if (plane0 == nullptr || channels < 1 || (format->Planar && channels >= 2 && plane1 == nullptr)
        || frames > std::numeric_limits<std::int32_t>::max() / 2)
        return false;
    const std::int32_t n = std::int32_t(frames);
    const bool planar = format->Planar;
    if (ConvCapacity < 2 * n) {
        ConvBuffer.reset();
        ConvBuffer = std::make_unique<std::int16_t[]>(std::size_t(2) * std::size_t(n));
        ConvCapacity = 2 * n;
    }
    std::int16_t* out = ConvBuffer.get();

    bool goOn = true;
    if (hash != nullptr) {
        if (f == AV_SAMPLE_FMT_S16 && channels == 1) {
            goOn = hash->PushSamples(reinterpret_cast<const std::int16_t*>(plane0), n, 1) != 0;
        } else {
            for (std::int32_t i = 0; i < n; ++i)
                out[i] = MonoValue(f, plane0, plane1, planar, channels, i);
            goOn = hash->PushSamples(out, n, 1) != 0;
        }
    }
    if (list == nullptr)
        return goOn;

    const std::int32_t rate = info->SampleRate;
    if (rate < 1)
        return false;
    const bool eightBit = f == AV_SAMPLE_FMT_U8;
    const bool monoValue = f == AV_SAMPLE_FMT_U8P || f == AV_SAMPLE_FMT_S32P || f == AV_SAMPLE_FMT_DBLP;
    const bool stereo = !eightBit && !monoValue && channels >= 2;
    const std::int32_t listChannels = eightBit ? channels : stereo ? 2 : 1;
    const std::int32_t listBits = eightBit ? 8 : 16;
    if (list->FormatTag() == 0) {
        list->SetFormat(listChannels, rate, listBits);
        list->Clear();
    } else if (list->ChannelCount() != listChannels || list->BitsPerSample() != listBits) {
        // The stream changed its channels on the way: its frames no longer
        // have the list's size, and the list ends with the sound before.
        return false;
    }
    std::int32_t appended = 0;
    // Whether the values appended hold sound, for a change of rate later.
    const auto heard = [this](const void* values, std::int32_t count) {
        const auto* v = static_cast<const std::uint8_t*>(values);
        for (std::int32_t i = 0; i < count && !ListSound; ++i) {
            std::int16_t x;
            std::memcpy(&x, v + 2 * std::size_t(i), 2);
            ListSound = x > 300 || x < -300;
        }
    };
    if (eightBit) {
        ListSound = true;
        appended = list->Append(plane0, n);
    } else if (monoValue || channels == 1) {
        if ((f == AV_SAMPLE_FMT_S16 || f == AV_SAMPLE_FMT_S16P) && channels == 1) {
            appended = list->Append(plane0, n);
            heard(plane0, n);
        } else {
            for (std::int32_t i = 0; i < n; ++i)
                out[i] = monoValue ? MonoValue(f, plane0, plane1, planar, channels, i)
                                   : WavValue(f, plane0, plane1, planar, channels, i, 0);
            appended = list->Append(out, n);
            heard(out, n);
        }
    } else if (f == AV_SAMPLE_FMT_S16 && channels == 2) {
        appended = list->Append(plane0, n);
        heard(plane0, 2 * n);
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            out[2 * i] = WavValue(f, plane0, plane1, planar, channels, i, 0);
            out[2 * i + 1] = WavValue(f, plane0, plane1, planar, channels, i, 1);
        }
        appended = list->Append(out, n);
        heard(out, 2 * n);
    }
    return appended == n && std::int64_t(list->TotalFrames) * 1000 / rate < Settings.IPCMD;
}
