#include "decode/AudioSourceReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "decode/AVcodec.h"
#include "decode/AVcodecStream.h"

namespace {

// Damaged packets in a row after which the stream counts as unreadable.
constexpr std::int32_t kMaxBadPackets = 100;

struct sTagCodec
{
    std::uint16_t First;
    std::uint16_t Last;
    std::int32_t Codec;
};

// The readers' table of wave format tags and FFmpeg codec ids.
constexpr sTagCodec kTagCodecs[] = {
    {0x0055, 0x0055, AV_CODEC_ID_MP3},         {0x0160, 0x0160, AV_CODEC_ID_WMAV1},
    {0x0161, 0x0162, AV_CODEC_ID_WMAV2},       {0x0163, 0x0163, AV_CODEC_ID_WMALOSSLESS},
    {0x674F, 0x6751, AV_CODEC_ID_VORBIS},      {0x676F, 0x6771, AV_CODEC_ID_VORBIS},
    {0x704F, 0x704F, AV_CODEC_ID_OPUS},        {0x7361, 0x7361, AV_CODEC_ID_AMR_NB},
    {0x7362, 0x7363, AV_CODEC_ID_AMR_WB},      {0xF1AC, 0xF1AC, AV_CODEC_ID_FLAC},
};

// A sample at full 32-bit scale, from each of FFmpeg's sample types.
// Floating-point samples are clamped to [-1, 1]; NaN counts as 0.
inline std::int32_t Full32(std::uint8_t v)
{
    return (std::int32_t(v) - 128) * (1 << 24);
}
inline std::int32_t Full32(std::int16_t v)
{
    return std::int32_t(v) * 65536;
}
inline std::int32_t Full32(std::int32_t v)
{
    return v;
}
inline std::int32_t Full32(double v)
{
    v = v == v ? v : 0.0;
    v = v < 1.0 ? v : 1.0;
    v = v > -1.0 ? v : -1.0;
    return std::int32_t(v * 2147483647.0);
}
inline std::int32_t Full32(float v)
{
    return Full32(double(v));
}

// A sample in 16 bits: integers keep their top bits; floating point is
// scaled by 32768, truncated and saturated, NaN giving 0. Free of branches,
// so that an optimised build (-O3) vectorises the loops below.
inline std::int16_t To16(std::uint8_t v)
{
    return std::int16_t((std::int32_t(v) - 128) * 256);
}
inline std::int16_t To16(std::int16_t v)
{
    return v;
}
inline std::int16_t To16(std::int32_t v)
{
    return std::int16_t(v >> 16);
}
template <typename F>
inline std::int16_t FloatTo16(F v)
{
    v *= F(32768);
    v = v == v ? v : F(0);
    v = std::min(v, F(32767));
    v = std::max(v, F(-32768));
    return std::int16_t(std::int32_t(v));
}
inline std::int16_t To16(float v)
{
    return FloatTo16(v);
}
inline std::int16_t To16(double v)
{
    return FloatTo16(v);
}

// Writes the frame's samples of type T interleaved as channels channels of
// width bytes: To16 for 16 bits, else the top bytes of each full-scale
// value, little-endian. A frame with fewer channels than the stream repeats
// its last one; one with more gives its first ones.
template <typename T>
void Interleave(const AVFrame* frame, bool planar, std::int32_t frameChannels, std::int32_t channels,
                std::int64_t frames, std::int32_t width, std::uint8_t* out)
{
    if (width == 2) {
        std::int16_t* out16 = reinterpret_cast<std::int16_t*>(out);
        if (!planar && frameChannels == channels) {
            const std::uint8_t* src = frame->extended_data[0];
            const std::int64_t n = frames * channels;
            for (std::int64_t k = 0; k < n; ++k)
                out16[k] = To16(SampleAt<T>(src, k));
            return;
        }
        if (planar && channels == 2 && frameChannels >= 2) {
            const std::uint8_t* left = frame->extended_data[0];
            const std::uint8_t* right = frame->extended_data[1];
            for (std::int64_t i = 0; i < frames; ++i) {
                out16[2 * i] = To16(SampleAt<T>(left, i));
                out16[2 * i + 1] = To16(SampleAt<T>(right, i));
            }
            return;
        }
        for (std::int32_t c = 0; c < channels; ++c) {
            const std::int32_t from = std::min(c, frameChannels - 1);
            if (planar) {
                const std::uint8_t* src = frame->extended_data[from];
                for (std::int64_t i = 0; i < frames; ++i)
                    out16[i * channels + c] = To16(SampleAt<T>(src, i));
            } else {
                const std::uint8_t* src = frame->extended_data[0];
                for (std::int64_t i = 0; i < frames; ++i)
                    out16[i * channels + c] = To16(SampleAt<T>(src, i * frameChannels + from));
            }
        }
        return;
    }
    // 24 and 32 bits: only sources with wider raw samples.
    for (std::int64_t i = 0; i < frames; ++i) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const std::int32_t from = std::min(c, frameChannels - 1);
            const T v = planar ? SampleAt<T>(frame->extended_data[from], i)
                               : SampleAt<T>(frame->extended_data[0], i * frameChannels + from);
            const std::uint32_t u = std::uint32_t(Full32(v)) >> (32 - 8 * width);
            for (std::int32_t b = 0; b < width; ++b)
                *out++ = std::uint8_t(u >> (8 * b));
        }
    }
}

bool KnownFormat(std::int32_t format)
{
    return format >= AV_SAMPLE_FMT_U8 && format <= AV_SAMPLE_FMT_DBLP && format != AV_SAMPLE_FMT_S64
           && format != AV_SAMPLE_FMT_S64P;
}

} // namespace

std::uint16_t CodecIdToWaveFormatTag(std::int32_t codecId)
{
    for (const sTagCodec& e : kTagCodecs)
        if (e.Codec == codecId)
            return e.First;
    return 0;
}

std::int32_t WaveFormatTagToCodecId(std::uint16_t formatTag)
{
    for (const sTagCodec& e : kTagCodecs)
        if (formatTag >= e.First && formatTag <= e.Last)
            return e.Codec;
    return 0;
}

TAudioSourceReader::~TAudioSourceReader()
{
    TAudioSourceReader::Close();
}

std::int32_t TAudioSourceReader::Open(const QString& path)
{
    Close();
    avError_ = 0;
    if (!IsAVcodecUsable())
        return eHResult::Fail;
    if (path.isEmpty() || !IsPathForFFmpeg(path, pathBytes_))
        return eHResult::FileNotFound;
    AVFormatContext* context = AV().avformat_alloc_context();
    if (context == nullptr)
        return eHResult::OutOfMemory;
    // On failure FFmpeg frees the context and clears the pointer.
    int r = AV().avformat_open_input(&context, pathBytes_.constData(), nullptr, nullptr);
    if (r != 0) {
        avError_ = r;
        return r == AVERROR(ENOENT) || r == AVERROR(EACCES) ? eHResult::FileNotFound : eHResult::InvalidMediaType;
    }
    format_ = context;
    r = FindStreamInfoWithinLimits(format_);
    if (r < 0) {
        avError_ = r;
        Close();
        return eHResult::InvalidMediaType;
    }
    return eHResult::Ok;
}

void TAudioSourceReader::Close()
{
    if (codec_ != nullptr)
        AV().avcodec_free_context(&codec_);
    if (frame_ != nullptr)
        AV().av_frame_free(&frame_);
    if (packet_ != nullptr)
        AV().av_packet_free(&packet_);
    if (format_ != nullptr)
        AV().avformat_close_input(&format_);
    stream_ = -1;
    draining_ = ended_ = false;
    badPackets_ = 0;
    pcm_ = sWaveFormat();
}

std::int32_t TAudioSourceReader::StreamCount() const
{
    return format_ != nullptr ? std::int32_t(format_->nb_streams) : 0;
}

bool TAudioSourceReader::IsAudioStream(std::int32_t index) const
{
    return index >= 0 && index < StreamCount() && format_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool TAudioSourceReader::IsVideoStream(std::int32_t index) const
{
    return index >= 0 && index < StreamCount() && format_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

std::int32_t TAudioSourceReader::FirstAudioStream() const
{
    for (std::int32_t i = 0; i < StreamCount(); ++i)
        if (IsAudioStream(i))
            return i;
    return -1;
}

std::int32_t TAudioSourceReader::CodecId(std::int32_t index) const
{
    return index >= 0 && index < StreamCount() ? std::int32_t(format_->streams[index]->codecpar->codec_id) : 0;
}

sWaveFormat TAudioSourceReader::CodedFormat(std::int32_t index) const
{
    sWaveFormat f;
    if (index < 0 || index >= StreamCount())
        return f;
    const AVCodecParameters* p = format_->streams[index]->codecpar;
    // WAV and ASF keep the wave format tag as the stream's codec tag.
    const bool waveTag = p->codec_tag != 0 && p->codec_tag <= 0xFFFF && format_->iformat != nullptr
                         && format_->iformat->name != nullptr
                         && (std::strcmp(format_->iformat->name, "asf") == 0
                             || std::strcmp(format_->iformat->name, "wav") == 0);
    f.FormatTag = waveTag ? std::uint16_t(p->codec_tag) : CodecIdToWaveFormatTag(p->codec_id);
    f.Channels = std::uint16_t(std::clamp(p->ch_layout.nb_channels, 0, 0xFFFF));
    f.SamplesPerSec = std::uint32_t(std::max(p->sample_rate, 0));
    std::int64_t bitRate = p->bit_rate > 0 ? p->bit_rate : format_->bit_rate;
    f.AvgBytesPerSec = std::uint32_t(std::clamp<std::int64_t>(bitRate / 8, 0, 0xFFFFFFFF));
    f.BlockAlign = std::uint16_t(std::clamp(p->block_align, 0, 0xFFFF));
    f.BitsPerSample = std::uint16_t(std::clamp(p->bits_per_coded_sample, 0, 0xFFFF));
    return f;
}

std::int32_t TAudioSourceReader::SelectAudioStream(std::int32_t index)
{
    if (!IsAudioStream(index))
        return eHResult::InvalidMediaType;
    if (codec_ != nullptr)
        AV().avcodec_free_context(&codec_);
    const AVCodecParameters* p = format_->streams[index]->codecpar;
    const AVCodec* codec = AV().avcodec_find_decoder(p->codec_id);
    if (codec == nullptr)
        return eHResult::InvalidMediaType;
    codec_ = AV().avcodec_alloc_context3(codec);
    if (codec_ == nullptr)
        return eHResult::OutOfMemory;
    int r = AV().avcodec_parameters_to_context(codec_, p);
    if (r >= 0) {
        codec_->thread_count = 1;
        LimitDecoder(codec_);
        std::lock_guard<std::mutex> lock(CodecOpenLock());
        r = AV().avcodec_open2(codec_, codec, nullptr);
    }
    if (r < 0 || codec_->ch_layout.nb_channels < 1 || codec_->sample_rate < 1) {
        avError_ = r < 0 ? r : 0;
        AV().avcodec_free_context(&codec_);
        return eHResult::InvalidMediaType;
    }
    if (frame_ == nullptr)
        frame_ = AV().av_frame_alloc();
    if (packet_ == nullptr)
        packet_ = AV().av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr)
        return eHResult::OutOfMemory;
    stream_ = index;
    draining_ = ended_ = false;
    badPackets_ = 0;
    // Each stream other than the one decoded is skipped by the demuxer.
    for (std::int32_t i = 0; i < StreamCount(); ++i)
        format_->streams[i]->discard = i == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const std::int32_t raw = std::max(p->bits_per_raw_sample, codec_->bits_per_raw_sample);
    const std::int32_t bits = raw > 16 ? ((raw + 7) / 8) * 8 : 16;
    pcm_.FormatTag = 1;
    pcm_.Channels = std::uint16_t(std::min(codec_->ch_layout.nb_channels, 0xFFFF));
    pcm_.SamplesPerSec = std::uint32_t(codec_->sample_rate);
    pcm_.BitsPerSample = std::uint16_t(std::min(bits, 32));
    pcm_.BlockAlign = std::uint16_t(pcm_.Channels * (pcm_.BitsPerSample / 8));
    pcm_.AvgBytesPerSec = pcm_.SamplesPerSec * pcm_.BlockAlign;
    return eHResult::Ok;
}

std::int32_t TAudioSourceReader::GetDuration(std::int64_t& duration100ns) const
{
    constexpr std::int64_t kScale = 10000000 / AV_TIME_BASE;
    // A damaged header may give a duration without a 64-bit form in 100-ns
    // units: it counts as unknown.
    if (format_ == nullptr || format_->duration == AV_NOPTS_VALUE || format_->duration <= 0
        || format_->duration > std::numeric_limits<std::int64_t>::max() / kScale)
        return eHResult::AttributeNotFound;
    duration100ns = format_->duration * kScale;
    return eHResult::Ok;
}

std::int32_t TAudioSourceReader::GetBitRate(std::uint32_t& bitsPerSecond) const
{
    if (format_ == nullptr)
        return eHResult::AttributeNotFound;
    std::int64_t rate = stream_ >= 0 ? format_->streams[stream_]->codecpar->bit_rate : 0;
    if (rate <= 0)
        rate = format_->bit_rate;
    if (rate <= 0)
        return eHResult::AttributeNotFound;
    bitsPerSecond = std::uint32_t(std::min<std::int64_t>(rate, 0xFFFFFFFF));
    return eHResult::Ok;
}

std::int32_t TAudioSourceReader::SetPosition(std::int64_t position100ns)
{
    if (format_ == nullptr || position100ns < 0)
        return eHResult::InvalidArg;
    std::int64_t duration = 0;
    if (GetDuration(duration) == eHResult::Ok && position100ns > duration)
        return eHResult::InvalidPosition;
    const std::int64_t target = position100ns / (10000000 / AV_TIME_BASE);
    const int r = AV().avformat_seek_file(format_, -1, std::numeric_limits<std::int64_t>::min(), target,
                                          std::numeric_limits<std::int64_t>::max(), 0);
    if (r < 0) {
        avError_ = r;
        return eHResult::InvalidPosition;
    }
    Flush();
    return eHResult::Ok;
}

void TAudioSourceReader::Flush()
{
    if (codec_ != nullptr)
        AV().avcodec_flush_buffers(codec_);
    draining_ = ended_ = false;
}

std::int32_t TAudioSourceReader::ReadSample(const std::uint8_t*& data, std::uint32_t& length)
{
    data = nullptr;
    length = 0;
    if (codec_ == nullptr || format_ == nullptr)
        return eHResult::InvalidArg;
    for (;;) {
        if (ended_)
            return eHResult::False;
        int r = AV().avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            const std::int32_t bytes = Convert(frame_);
            AV().av_frame_unref(frame_);
            if (bytes <= 0)
                continue;
            data = samples_.data();
            length = std::uint32_t(bytes);
            return eHResult::Ok;
        }
        if (r == AVERROR_EOF) {
            ended_ = true;
            return eHResult::False;
        }
        if (r != AVERROR(EAGAIN)) {
            // A damaged frame: the next packets may decode again.
            avError_ = r;
            if (++badPackets_ > kMaxBadPackets)
                return eHResult::Fail;
            if (draining_) {
                ended_ = true;
                return eHResult::False;
            }
        }
        if (draining_) {
            ended_ = true;
            return eHResult::False;
        }
        r = AV().av_read_frame(format_, packet_);
        if (r < 0) {
            if (r != AVERROR_EOF)
                avError_ = r;
            // The end of the input, or a cut file: what the decoder holds is
            // still delivered.
            draining_ = true;
            AV().avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != stream_) {
            AV().av_packet_unref(packet_);
            continue;
        }
        r = AV().avcodec_send_packet(codec_, packet_);
        AV().av_packet_unref(packet_);
        if (r < 0 && r != AVERROR(EAGAIN)) {
            avError_ = r;
            if (++badPackets_ > kMaxBadPackets)
                return eHResult::Fail;
        } else if (r >= 0) {
            badPackets_ = 0;
        }
    }
}

std::int32_t FrameToPcm(const AVFrame* frame, std::int32_t channels, std::int32_t width,
                        std::vector<std::uint8_t>& out)
{
    const std::int32_t format = frame->format;
    const std::int32_t frameChannels = frame->ch_layout.nb_channels;
    if (!KnownFormat(format) || frameChannels < 1 || channels < 1 || frame->nb_samples <= 0 || width < 2
        || width > 4 || frame->extended_data == nullptr)
        return 0;
    const bool planar = format >= AV_SAMPLE_FMT_U8P;
    const std::int64_t frames = frame->nb_samples;
    const std::int64_t bytes = frames * channels * width;
    if (bytes > std::numeric_limits<std::int32_t>::max())
        return 0;
    out.resize(std::size_t(bytes));
    std::uint8_t* to = out.data();
    switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        Interleave<std::uint8_t>(frame, planar, frameChannels, channels, frames, width, to);
        break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        Interleave<std::int16_t>(frame, planar, frameChannels, channels, frames, width, to);
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        Interleave<std::int32_t>(frame, planar, frameChannels, channels, frames, width, to);
        break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        Interleave<float>(frame, planar, frameChannels, channels, frames, width, to);
        break;
    default: // DBL, DBLP
        Interleave<double>(frame, planar, frameChannels, channels, frames, width, to);
        break;
    }
    return std::int32_t(bytes);
}

std::int32_t TAudioSourceReader::Convert(const AVFrame* frame)
{
    // The block's rate is its frame's: a decoder may change it from the
    // stream's.
    if (frame->sample_rate > 0 && std::uint32_t(frame->sample_rate) != pcm_.SamplesPerSec) {
        pcm_.SamplesPerSec = std::uint32_t(frame->sample_rate);
        pcm_.AvgBytesPerSec = pcm_.SamplesPerSec * pcm_.BlockAlign;
    }
    return FrameToPcm(frame, pcm_.Channels, pcm_.BitsPerSample / 8, samples_);
}
