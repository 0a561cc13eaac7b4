#include "decode/StreamFacts.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <QByteArray>

#include "decode/AVcodec.h"
#include "platform/SystemPath.h"

namespace {

int InterruptAtDeadline(void* opaque)
{
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(opaque);
    return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

std::uint32_t ClampU32(std::int64_t value)
{
    if (value <= 0)
        return 0;
    return value > std::int64_t(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                             : std::uint32_t(value);
}

void CopyMetadata(const sAVFunctions& av, const AVDictionary* metadata, std::map<QString, QString>& out)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av.av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        if (entry->key != nullptr && entry->value != nullptr)
            out.emplace(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
}

// The best stream of the type; for video the best that is no attached
// picture. -1 when there is none.
int BestStream(const sAVFunctions& av, AVFormatContext* context, AVMediaType type)
{
    const int best = av.av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (best < 0)
        return -1;
    if (type != AVMEDIA_TYPE_VIDEO || (context->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
        return best;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return int(i);
    }
    return -1;
}

} // namespace

bool ReadStreamFacts(const QString& path, sStreamFacts& facts)
{
    if (!IsAVcodecUsable())
        return false;
    QByteArray native;
    if (path.isEmpty() || !EncodePath(path, native))
        return false;
    const sAVFunctions& av = AV();
    AVFormatContext* context = av.avformat_alloc_context();
    if (context == nullptr)
        return false;
    auto deadline = std::chrono::steady_clock::now() + TAVcodec::kBlockingCallLimit;
    context->interrupt_callback.callback = &InterruptAtDeadline;
    context->interrupt_callback.opaque = &deadline;
    context->probesize = kStreamFactsProbeSize;
    context->max_analyze_duration = kStreamFactsAnalyzeDuration;
    // A failed open frees the context.
    if (av.avformat_open_input(&context, native.constData(), nullptr, nullptr) < 0)
        return false;
    deadline = std::chrono::steady_clock::now() + TAVcodec::kBlockingCallLimit;
    // Without the streams' facts the container's own still count.
    FindStreamInfoWithinLimits(context);

    const int video = BestStream(av, context, AVMEDIA_TYPE_VIDEO);
    if (video >= 0) {
        const AVStream* stream = context->streams[video];
        const AVCodecParameters* par = stream->codecpar;
        sStreamFacts::sVideo v;
        v.Width = ClampU32(par->width);
        v.Height = ClampU32(par->height);
        v.Rotation = StreamRotationDegrees(stream);
        v.Bitrate = ClampU32(par->bit_rate);
        const AVRational rate = stream->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            v.FrameRate = ClampU32(std::llround(1000.0 * rate.num / rate.den));
        facts.Video = v;
    }
    const int audio = BestStream(av, context, AVMEDIA_TYPE_AUDIO);
    if (audio >= 0) {
        const AVStream* stream = context->streams[audio];
        const AVCodecParameters* par = stream->codecpar;
        sStreamFacts::sAudio a;
        a.Channels = ClampU32(par->ch_layout.nb_channels);
        a.SampleRate = ClampU32(par->sample_rate);
        a.Bitrate = ClampU32(par->bit_rate);
        facts.Audio = a;
        CopyMetadata(av, stream->metadata, facts.AudioMetadata);
    }
    facts.ContainerBitrate = ClampU32(context->bit_rate);
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        facts.Duration = std::uint64_t(context->duration) * 10; // microseconds to units of 100 ns
    CopyMetadata(av, context->metadata, facts.ContainerMetadata);

    av.avformat_close_input(&context);
    return true;
}
