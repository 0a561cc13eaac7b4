#include "common/AVDecodeSteps.h"

#include <cfloat>

#include "decode/AVcodec.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"

namespace testutil {

sDecodeRun RunDecodeSteps(TAVcodec& decoder, const QString& path, int maxFrames)
{
    sDecodeRun run;
    decoder.FilePath = path;
    decoder.LogDetails = QStringLiteral("[Filename=\"") + path + QStringLiteral("\"]");
    AVFormatContext* format = nullptr;
    run.Open = decoder.OpenInput(&format);
    if (run.Open != 0)
        return run;
    AVCodecContext* context = nullptr;
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    const AVCodec* codec = nullptr;
    int index = -1;
    if (decoder.FindStreamInfo(format) >= 0)
        index = AV().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index >= 0 && codec != nullptr && packet != nullptr && frame != nullptr) {
        const AVStream* stream = format->streams[index];
        decoder.TimeBase = stream->time_base;
        decoder.FrameRate = stream->avg_frame_rate;
        decoder.Rotation = std::int16_t(decoder.GetStreamRotation(stream));
        decoder.GetFrameOrientation(stream->metadata);
        context = AV().avcodec_alloc_context3(codec);
        if (context != nullptr && AV().avcodec_parameters_to_context(context, stream->codecpar) >= 0
            && decoder.OpenCodec(context, codec, nullptr) == 0) {
            TImageHash hash(24);
            TLuminanceSampler sampler;
            sampler.ImageHash = &hash;
            decoder.LumSampler = &sampler;
            const sScaleRule rule{FLT_MAX, FLT_MAX, 64, 64, true};
            for (int reads = 0; reads < maxFrames * 20 && run.Frames < maxFrames; ++reads) {
                if (decoder.ReadFrame(format, packet) < 0)
                    break;
                if (packet->stream_index == index && decoder.Decode(context, frame, packet, true) == 0) {
                    ++run.Frames;
                    VideoSubHash sub;
                    if (!decoder.AVFrame2BMP(context, frame, eFrameKind::Video, AV_PIX_FMT_BGR24,
                                             eFrameFlag::Hash | eFrameFlag::BlankTest, &rule, &sub, nullptr))
                        ++run.Pictures;
                    if (!decoder.AVFrame2BMP(context, frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash,
                                             &rule, nullptr, nullptr))
                        ++run.Pictures;
                    AV().av_frame_unref(frame);
                }
                AV().av_packet_unref(packet);
            }
            decoder.LumSampler = nullptr;
            run.Duration = decoder.GetStreamDurationTB(format, index, context);
        }
    }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    AV().avcodec_free_context(&context);
    AV().avformat_close_input(&format);
    return run;
}

} // namespace testutil
