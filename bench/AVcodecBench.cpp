// The FFmpeg decoder object over the system's FFmpeg, one thread:
// - video: a 1080p H.264 clip made here by the ffmpeg command (GOP 250, no
//   B-frames, 12 s at 25 frames per second): seek to the keyframe at 10 s and
//   Decode it, alone and followed by AVFrame2BMP (kind 2, BGR24, frame hash
//   and blank test: HashFrame on the BMP);
// - image: the 12 MP JPEG of the image benchmarks through the hash path (open,
//   Decode, AVFrame2BMP kind 1 in GRAY8 under the rule {largest, largest,
//   1008, 1008, false}, the luminance grid, ComputeHash), beside libjpeg-turbo
//   at 1/8 DCT scale with the same grid and hash.
// Skipped when the ffmpeg command or the libraries are missing.

#include <cfloat>
#include <cstdint>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "JpegEighth.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"

namespace {

bool Loaded()
{
    static const bool loaded = IsAVcodecUsable() || !LoadRessources(QString());
    return loaded;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& Clip1080()
{
    static const QString path = [] {
        const QString out = Folder().filePath(QStringLiteral("clip1080.mp4"));
        const QString error = testutil::RunFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=1920x1080:rate=25"), QStringLiteral("-t"), QStringLiteral("12"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
             QStringLiteral("-g"), QStringLiteral("250"), QStringLiteral("-bf"), QStringLiteral("0"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), out});
        return error.isEmpty() ? out : QString();
    }();
    return path;
}

const QString& Jpeg12MPFile()
{
    static const QString path = [] {
        const QString out = Folder().filePath(QStringLiteral("photo12mp.jpg"));
        const std::vector<unsigned char>& bytes = benchjpeg::Jpeg12MP();
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            return QString();
        return out;
    }();
    return path;
}

// An open file with its best video stream's decoder, as a decoding path holds them.
struct sOpenFile
{
    AVFormatContext* Format = nullptr;
    AVCodecContext* Context = nullptr;
    int Index = -1;

    bool Open(TAVcodec& decoder, const QString& path)
    {
        decoder.FilePath = path;
        if (decoder.OpenInput(&Format) != 0 || decoder.FindStreamInfo(Format) < 0)
            return false;
        const AVCodec* codec = nullptr;
        Index = AV().av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (Index < 0 || codec == nullptr)
            return false;
        Context = AV().avcodec_alloc_context3(codec);
        return Context != nullptr
               && AV().avcodec_parameters_to_context(Context, Format->streams[Index]->codecpar) >= 0
               && decoder.OpenCodec(Context, codec, nullptr) == 0;
    }
    ~sOpenFile()
    {
        AV().avcodec_free_context(&Context);
        AV().avformat_close_input(&Format);
    }
};

// Reads and decodes until a frame of the stream comes out; false at the end.
bool NextFrame(TAVcodec& decoder, sOpenFile& file, AVPacket* packet, AVFrame* frame)
{
    while (decoder.ReadFrame(file.Format, packet) >= 0) {
        const bool ours = packet->stream_index == file.Index;
        const int r = ours ? decoder.Decode(file.Context, frame, packet, false) : -42;
        AV().av_packet_unref(packet);
        if (r == 0)
            return true;
    }
    return false;
}

void KeyframeBench(benchmark::State& state, bool convert)
{
    if (!Loaded() || Clip1080().isEmpty()) {
        state.SkipWithError("no FFmpeg or no ffmpeg command");
        return;
    }
    TAVcodec decoder(true, nullptr, nullptr);
    sOpenFile file;
    if (!file.Open(decoder, Clip1080())) {
        state.SkipWithError("cannot open the clip");
        return;
    }
    const AVStream* stream = file.Format->streams[file.Index];
    const std::int64_t keyframe = std::int64_t(10.0 * stream->time_base.den / stream->time_base.num);
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    std::int64_t blank = 0;
    for (auto _ : state) {
        AV().av_seek_frame(file.Format, file.Index, keyframe, AVSEEK_FLAG_BACKWARD);
        AV().avcodec_flush_buffers(file.Context);
        if (!NextFrame(decoder, file, packet, frame)) {
            state.SkipWithError("no frame");
            break;
        }
        if (convert) {
            VideoSubHash sub;
            decoder.AVFrame2BMP(file.Context, frame, eFrameKind::Video, AV_PIX_FMT_BGR24,
                                eFrameFlag::Hash | eFrameFlag::BlankTest, nullptr, &sub, nullptr);
            blank += sub.Blank;
            benchmark::DoNotOptimize(sub.Hash);
        }
        AV().av_frame_unref(frame);
    }
    benchmark::DoNotOptimize(blank);
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AVcodecKeyframe1080Decode(benchmark::State& state)
{
    KeyframeBench(state, false);
}
BENCHMARK(BM_AVcodecKeyframe1080Decode)->Unit(benchmark::kMillisecond);

void BM_AVcodecKeyframe1080DecodeBmpHash(benchmark::State& state)
{
    KeyframeBench(state, true);
}
BENCHMARK(BM_AVcodecKeyframe1080DecodeBmpHash)->Unit(benchmark::kMillisecond);

// The conversion alone on one decoded 1080p frame: the scaler, picture and
// encoder kept from one frame to the next.
void BM_AVcodecFrame2BmpHash1080(benchmark::State& state)
{
    if (!Loaded() || Clip1080().isEmpty()) {
        state.SkipWithError("no FFmpeg or no ffmpeg command");
        return;
    }
    TAVcodec decoder(true, nullptr, nullptr);
    sOpenFile file;
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    if (!file.Open(decoder, Clip1080()) || !NextFrame(decoder, file, packet, frame)) {
        state.SkipWithError("cannot decode the clip");
    } else {
        for (auto _ : state) {
            VideoSubHash sub;
            decoder.AVFrame2BMP(file.Context, frame, eFrameKind::Video, AV_PIX_FMT_BGR24,
                                eFrameFlag::Hash | eFrameFlag::BlankTest, nullptr, &sub, nullptr);
            benchmark::DoNotOptimize(sub.Hash);
        }
    }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
}
BENCHMARK(BM_AVcodecFrame2BmpHash1080)->Unit(benchmark::kMillisecond);

// The whole still-image hash path through FFmpeg, file opened each time.
void BM_AVcodecJpeg12MPHash(benchmark::State& state)
{
    if (!Loaded() || Jpeg12MPFile().isEmpty()) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    TAVcodec decoder(true, nullptr, &sampler);
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    const sScaleRule rule{FLT_MAX, FLT_MAX, 1008, 1008, false};
    std::uint32_t block[20] = {};
    for (auto _ : state) {
        sOpenFile file;
        if (!file.Open(decoder, Jpeg12MPFile()) || !NextFrame(decoder, file, packet, frame)) {
            state.SkipWithError("cannot decode the picture");
            break;
        }
        decoder.AVFrame2BMP(file.Context, frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash, &rule,
                            nullptr, nullptr);
        hash.ComputeHash(block);
        HistogramSignature(sampler.Histogram, block);
        benchmark::DoNotOptimize(block);
        AV().av_frame_unref(frame);
    }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AVcodecJpeg12MPHash)->Unit(benchmark::kMillisecond);

// The decode alone, for the share of the conversion.
void BM_AVcodecJpeg12MPDecode(benchmark::State& state)
{
    if (!Loaded() || Jpeg12MPFile().isEmpty()) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TAVcodec decoder(true, nullptr, nullptr);
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    for (auto _ : state) {
        sOpenFile file;
        if (!file.Open(decoder, Jpeg12MPFile()) || !NextFrame(decoder, file, packet, frame)) {
            state.SkipWithError("cannot decode the picture");
            break;
        }
        AV().av_frame_unref(frame);
    }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
}
BENCHMARK(BM_AVcodecJpeg12MPDecode)->Unit(benchmark::kMillisecond);

} // namespace
