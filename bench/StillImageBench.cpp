// Still pictures through FFmpeg and the desktop's thumbnails, one thread.
// - TAVcodec::ProcessImage in hash mode (open, probe, decode of the first
//   packet, conversion to 1008 x 1008 grey, the luminance grid) on a 12 MP
//   plasma picture in WebP and JPEG 2000 made here by the ffmpeg command,
//   beside FFmpeg's bare decode of the same file (open, probe, decode): the
//   share beyond the decode is (hash - decode) / decode. "allocs/file" counts
//   the allocations of a picture after the first, FFmpeg's own included; the
//   conversion alone (AVFrame2BMP of a decoded frame) has its own counter.
//   Compare by hand with
//     ffmpeg -threads 1 -i FILE -frames:v 1 -vf scale=1008:1008:flags=neighbor,format=gray -f rawvideo -y /dev/null
//   on the files (kept while the benchmark runs).
// - TThumbnail2Image::Extract on a miss (the file has no thumbnail in any of
//   the four buckets) beside four failed stat calls in the bucket folders,
//   and on a hit (a 512 x 384 PNG in "x-large") beside QImage loading the same
//   PNG.
// Skipped when the ffmpeg command or the libraries are missing.

#include <sys/stat.h>

#include <cfloat>
#include <cstdint>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/AllocationCount.h"
#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/ImageFixtures.h"
#include "common/TestUtil.h"
#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "mediabase/BitmapEx.h"
#include "platform/DesktopThumbnails.h"

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The 12 MP picture in the format of the extension; empty when it cannot be made.
QString Picture12MP(const char* extension)
{
    const QString png = Folder().filePath(QStringLiteral("plasma12mp.png"));
    if (!QFile::exists(png) && !testutil::PlasmaImage(4000, 3000, 2024, 6).save(png))
        return QString();
    const QString out = Folder().filePath(QStringLiteral("plasma12mp.") + QString::fromLatin1(extension));
    if (QFile::exists(out))
        return out;
    QStringList args = {QStringLiteral("-i"), png};
    if (QLatin1String(extension) == QLatin1String("jp2"))
        args << QStringLiteral("-c:v") << QStringLiteral("libopenjpeg");
    return testutil::RunFfmpeg(args << out).isEmpty() ? out : QString();
}

// FFmpeg's decode of the first picture alone: open, probe, one packet.
bool BareDecode(TAVcodec& decoder, const QString& path, AVPacket* packet, AVFrame* frame)
{
    decoder.FilePath = path;
    AVFormatContext* format = nullptr;
    if (decoder.OpenInput(&format) != 0)
        return false;
    bool ok = false;
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    const int index = decoder.FindStreamInfo(format) >= 0
                          ? AV().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                          : -1;
    if (index >= 0 && codec != nullptr && (context = AV().avcodec_alloc_context3(codec)) != nullptr
        && AV().avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0) {
        context->thread_count = 1;
        if (decoder.OpenCodec(context, codec, nullptr) == 0)
            while (decoder.ReadFrame(format, packet) >= 0) {
                const bool ours = packet->stream_index == index;
                const int r = ours ? decoder.Decode(context, frame, packet, false) : -1;
                AV().av_packet_unref(packet);
                if (ours) {
                    ok = r == 0;
                    break;
                }
            }
    }
    AV().av_frame_unref(frame);
    AV().avcodec_free_context(&context);
    AV().avformat_close_input(&format);
    return ok;
}

void BM_StillBareDecode(benchmark::State& state, const char* extension)
{
    const QString path = testutil::LoadSystemFfmpeg() ? Picture12MP(extension) : QString();
    if (path.isEmpty()) {
        state.SkipWithError("no FFmpeg or no ffmpeg command");
        return;
    }
    TAVcodec decoder(false, nullptr, nullptr);
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    for (auto _ : state)
        if (!BareDecode(decoder, path, packet, frame)) {
            state.SkipWithError("cannot decode the picture");
            break;
        }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
}
BENCHMARK_CAPTURE(BM_StillBareDecode, WebP, "webp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StillBareDecode, Jpeg2000, "jp2")->Unit(benchmark::kMillisecond);

void BM_ProcessImageHash(benchmark::State& state, const char* extension)
{
    const QString path = testutil::LoadSystemFfmpeg() ? Picture12MP(extension) : QString();
    if (path.isEmpty()) {
        state.SkipWithError("no FFmpeg or no ffmpeg command");
        return;
    }
    const sThumbnailWriters saved = GetThumbnailWriters();
    SetThumbnailWriters(testutil::FakeVideoItemServices());
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    TAVcodec decoder(false, nullptr, &sampler);
    testutil::sFakeVideoItem item;
    item.Path = path;
    if (decoder.ProcessImage(item.Item(), false, true, nullptr, nullptr) != 0 || sampler.Width != 1008)
        state.SkipWithError("the picture gave no grid");
    std::uint64_t calls = 0;
    for (auto _ : state) {
        testutil::TAllocationCount count;
        benchmark::DoNotOptimize(decoder.ProcessImage(item.Item(), false, true, nullptr, nullptr));
        calls += count.Calls();
    }
    state.counters["allocs/file"] = double(calls) / double(state.iterations());
    SetThumbnailWriters(saved);
}
BENCHMARK_CAPTURE(BM_ProcessImageHash, WebP, "webp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessImageHash, Jpeg2000, "jp2")->Unit(benchmark::kMillisecond);

// The conversion of a decoded 12 MP frame to the grid's 1008 x 1008 grey, with
// the grid: its allocations after the first.
void BM_StillConversion(benchmark::State& state)
{
    const QString path = testutil::LoadSystemFfmpeg() ? Picture12MP("webp") : QString();
    if (path.isEmpty()) {
        state.SkipWithError("no FFmpeg or no ffmpeg command");
        return;
    }
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    TAVcodec decoder(false, nullptr, &sampler);
    decoder.FilePath = path;
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    const AVCodec* codec = nullptr;
    int index = -1;
    bool ok = decoder.OpenInput(&format) == 0 && decoder.FindStreamInfo(format) >= 0
              && (index = AV().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) >= 0
              && (context = AV().avcodec_alloc_context3(codec)) != nullptr
              && AV().avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0
              && decoder.OpenCodec(context, codec, nullptr) == 0 && decoder.ReadFrame(format, packet) >= 0
              && decoder.Decode(context, frame, packet, false) == 0;
    const sScaleRule rule{FLT_MAX, FLT_MAX, 1008, 1008, false};
    ok = ok && !decoder.AVFrame2BMP(context, frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash, &rule,
                                    nullptr, nullptr);
    if (!ok)
        state.SkipWithError("cannot decode the picture");
    std::uint64_t calls = 0;
    for (auto _ : state) {
        if (!ok)
            break;
        testutil::TAllocationCount count;
        benchmark::DoNotOptimize(decoder.AVFrame2BMP(context, frame, eFrameKind::Image, AV_PIX_FMT_GRAY8,
                                                     eFrameFlag::Hash, &rule, nullptr, nullptr));
        calls += count.Calls();
    }
    state.counters["allocs/picture"] = double(calls) / double(std::max<std::int64_t>(state.iterations(), 1));
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    AV().avcodec_free_context(&context);
    AV().avformat_close_input(&format);
}
BENCHMARK(BM_StillConversion)->Unit(benchmark::kMillisecond);

// A photo and the desktop's cache in a temporary XDG_CACHE_HOME: the four
// bucket folders exist; with hit, "x-large" holds the photo's thumbnail.
struct sCacheSetup
{
    explicit sCacheSetup(bool hit)
    {
        photo = Folder().filePath(QStringLiteral("photo.jpg"));
        if (!QFile::exists(photo))
            testutil::PlasmaImage(64, 48, 7).save(photo);
        const TDesktopThumbnailCache cache(root);
        const QByteArray uri = TDesktopThumbnailCache::FileUri(photo);
        for (int bucket = 0; bucket < TDesktopThumbnailCache::kBucketCount; ++bucket) {
            const QString file = cache.ThumbnailPath(uri, bucket);
            QDir().mkpath(file.section(u'/', 0, -2));
            QFile::remove(file);
            misses.push_back(file.toLocal8Bit());
        }
        std::int64_t mtime = 0;
        TDesktopThumbnailCache::FileMTime(photo, mtime);
        thumbnail = cache.ThumbnailPath(uri, 2);
        if (hit) {
            QImage image = testutil::PlasmaImage(512, 384, 3);
            image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
            image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
            image.save(thumbnail, "PNG");
        }
    }
    QString root = Folder().filePath(QStringLiteral("cache/thumbnails"));
    testutil::TScopedEnv cacheHome{"XDG_CACHE_HOME", Folder().filePath(QStringLiteral("cache")).toUtf8()};
    QString photo;
    QString thumbnail;
    std::vector<QByteArray> misses;
};

void BM_ExtractMiss(benchmark::State& state)
{
    const sCacheSetup setup(false);
    for (auto _ : state) {
        std::unique_ptr<TBitmapEx> bitmap;
        TThumbnail2Image::Extract(setup.photo, &bitmap, nullptr, nullptr);
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_ExtractMiss)->Unit(benchmark::kMicrosecond);

void BM_FourFailedStats(benchmark::State& state)
{
    const sCacheSetup setup(false);
    for (auto _ : state)
        for (const QByteArray& path : setup.misses) {
            struct stat st {};
            benchmark::DoNotOptimize(::stat(path.constData(), &st));
        }
}
BENCHMARK(BM_FourFailedStats)->Unit(benchmark::kMicrosecond);

void BM_ExtractHit(benchmark::State& state)
{
    const sCacheSetup setup(true);
    for (auto _ : state) {
        std::unique_ptr<TBitmapEx> bitmap;
        TThumbnail2Image::Extract(setup.photo, &bitmap, nullptr, nullptr);
        if (bitmap == nullptr) {
            state.SkipWithError("no thumbnail found");
            break;
        }
    }
}
BENCHMARK(BM_ExtractHit)->Unit(benchmark::kMicrosecond);

void BM_QImageLoadThumbnail(benchmark::State& state)
{
    const sCacheSetup setup(true);
    for (auto _ : state) {
        QImage image(setup.thumbnail);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_QImageLoadThumbnail)->Unit(benchmark::kMicrosecond);

} // namespace
