// Video frame sampling, one thread, on 1080p H.264 clips the ffmpeg command
// makes here (testsrc2 at 25 frames a second, a key frame every 2 s unless
// said, a 20 s piece repeated by stream copy), each run a full ProcessVideo
// into a stand-in scan item, thumbnail and stripes included:
// - 10 min: one seek per target in windows 305-400 s and 475-570 s, gap
//   completion off (argument 0) and on (1), beside the ffmpeg command that
//   decodes only the key frames of both windows and converts each to BGR24;
//   the same with key frames 10 s apart, where completion has gaps to fill;
// - 100 s: decoded straight through 5-100 s, beside the ffmpeg command that
//   decodes every frame and converts one each 0.95 s.
// Counters: "ms/frame" (CPU) and "wall ms/frame" per sampled frame, the
// peer's the same per frame it converted (its CPU as a child process);
// "allocs/frame" and "bytes/frame" allocated outside FFmpeg from one stored
// frame of a window to the next where no picture was made, "allocs/picture
// frame" and "bytes/picture frame" where the thumbnail or a stripe was, the
// decoder object kept from a run before, as the program's video worker keeps
// it; "frames" (hashed), "stored", "added", "pictures" per run. Skipped when
// the ffmpeg command or the libraries are missing.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "FFmpegCalls.h"
#include "PeerCpu.h"
#include "common/AllocationCount.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"
#include "mediabase/DecoderSettings.h"
#include "mediabase/MediaItemServices.h"

namespace {

using TScaleCall = benchutil::TFFmpegCall<&sAVFunctions::sws_scale, decltype(sAVFunctions::sws_scale)>;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A 20 s piece with a key frame every keySeconds, made once.
QString Piece(int keySeconds)
{
    const QString out = Folder().filePath(QStringLiteral("piece%1.mp4").arg(keySeconds));
    if (QFile::exists(out))
        return out;
    const QString gop = QString::number(25 * keySeconds);
    const QString error = testutil::RunFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=1920x1080:rate=25"), QStringLiteral("-t"), QStringLiteral("20"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
         QStringLiteral("-g"), gop, QStringLiteral("-keyint_min"), gop, QStringLiteral("-sc_threshold"),
         QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), out});
    return error.isEmpty() ? out : QString();
}

// The piece repeated to the length; empty when it cannot be made.
QString Clip(int seconds, int keySeconds = 2)
{
    const QString piece = Piece(keySeconds);
    if (piece.isEmpty())
        return QString();
    const QString out = Folder().filePath(QStringLiteral("clip%1-%2.mp4").arg(seconds).arg(keySeconds));
    if (QFile::exists(out))
        return out;
    const QString error =
        testutil::RunFfmpeg({QStringLiteral("-stream_loop"), QString::number(seconds / 20 - 1), QStringLiteral("-i"),
                             piece, QStringLiteral("-c"), QStringLiteral("copy"), out});
    return error.isEmpty() ? out : QString();
}

// The stand-in scan item: the frame maps in key order in room reserved
// before the run, the allocations counted from one stored frame of a window
// to the next, pictures counted.
struct sBenchItem
{
    sBenchItem()
    {
        for (TVideoFrameList& frames : Frames)
            frames.reserve(8192);
    }

    QString Path;
    TVideoFrameList Frames[2];
    std::uint64_t Stored[2] = {};
    std::uint64_t Added = 0;
    int Pictures = 0;
    // What was allocated from one stored frame to the next of a window, for
    // frames that made no picture and for those that made one.
    benchalloc::sCount Previous;
    bool PictureMade = false;
    std::uint64_t PlainFrames = 0;
    benchalloc::sCount PlainAllocations;
    std::uint64_t PictureFrames = 0;
    benchalloc::sCount PictureAllocations;

    TScanItem* Item() { return reinterpret_cast<TScanItem*>(this); }
};

sBenchItem& Bench(TScanItem* item)
{
    return *reinterpret_cast<sBenchItem*>(item);
}

sThumbnailWriters BenchItemServices()
{
    sThumbnailWriters t;
    t.MakeThumbnail = [](TScanItem* item, TBitmapEx*, std::int32_t, std::int32_t, std::int32_t) {
        ++Bench(item).Pictures;
        Bench(item).PictureMade = true;
        return 0;
    };
    t.MakeStripe = [](TScanItem* item, TBitmapEx*, std::int32_t, std::int32_t) {
        ++Bench(item).Pictures;
        Bench(item).PictureMade = true;
        return 0;
    };
    t.AnalysisPath = [](TScanItem* item, const std::atomic<bool>*) { return Bench(item).Path; };
    t.InsertVideoFrame = [](TScanItem* item, std::int32_t window, std::uint32_t ms, const sVideoFrameEntry& entry) {
        sBenchItem& bench = Bench(item);
        const benchalloc::sCount now = benchalloc::Counted();
        TVideoFrameList& frames = bench.Frames[window];
        const auto at = std::lower_bound(frames.begin(), frames.end(), ms,
                                         [](const auto& stored, std::uint32_t key) { return stored.first < key; });
        if ((at != frames.end() && at->first == ms) || frames.size() == frames.capacity())
            return;
        frames.insert(at, {ms, entry});
        if (bench.Stored[window]++ != 0) {
            const benchalloc::sCount since{now.Calls - bench.Previous.Calls, now.Bytes - bench.Previous.Bytes};
            std::uint64_t& frameCount = bench.PictureMade ? bench.PictureFrames : bench.PlainFrames;
            benchalloc::sCount& sum = bench.PictureMade ? bench.PictureAllocations : bench.PlainAllocations;
            ++frameCount;
            sum.Calls += since.Calls;
            sum.Bytes += since.Bytes;
        }
        bench.Previous = now;
        bench.PictureMade = false;
        bench.Added += entry.Added;
    };
    t.VideoFrames = [](TScanItem* item, std::int32_t window, TVideoFrameList& list) {
        const TVideoFrameList& frames = Bench(item).Frames[window];
        list.assign(frames.begin(), frames.end());
    };
    t.CountVideoFrameFlags = [](TScanItem* item, std::int32_t window) {
        std::int32_t sum = 0;
        for (const auto& [ms, entry] : Bench(item).Frames[window])
            sum += entry.KeyFrame;
        return sum;
    };
    return t;
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Runs the ffmpeg command with its progress on the standard output: the
// number of frames it wrote, -1 on failure.
std::int64_t RunPeer(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                         QStringLiteral("-nostdin"), QStringLiteral("-progress"),
                                                         QStringLiteral("pipe:1")}
                                                + arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    std::int64_t frames = -1;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("frame="))
            frames = line.mid(6).trimmed().toLongLong();
    return frames;
}

// One full run of ProcessVideo per iteration over the clip, with SPRS as given.
void SamplingBench(benchmark::State& state, const QString& clip, std::int32_t sprs)
{
    if (!benchutil::MarkFFmpegCalls() || clip.isEmpty()) {
        state.SkipWithError("no FFmpeg or no ffmpeg command");
        return;
    }
    const sThumbnailWriters savedServices = GetThumbnailWriters();
    SetThumbnailWriters(BenchItemServices());

    TAVcodec decoder(true, nullptr, nullptr);
    decoder.Settings.SPRS = sprs;
    TVideoStreamInfo info;
    {
        sBenchItem warm;
        warm.Path = clip;
        if (decoder.ProcessVideo(warm.Item(), info, false, false, 0) != 0)
            state.SkipWithError("the clip does not sample");
    }
    std::uint64_t frames = 0;
    std::uint64_t stored = 0;
    std::uint64_t added = 0;
    std::uint64_t pictures = 0;
    std::uint64_t plainFrames = 0;
    benchalloc::sCount plain;
    std::uint64_t pictureFrames = 0;
    benchalloc::sCount withPicture;
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        sBenchItem item;
        item.Path = clip;
        const std::uint64_t scales = TScaleCall::Calls;
        QElapsedTimer wall;
        wall.start();
        const double cpu = ThreadCpuMs();
        benchalloc::Start();
        const std::int32_t result = decoder.ProcessVideo(item.Item(), info, false, false, 0);
        benchalloc::Stop();
        cpuMs += ThreadCpuMs() - cpu;
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        if (result != 0) {
            state.SkipWithError("the clip does not sample");
            break;
        }
        // One conversion per hashed frame, thumbnail and stripe.
        frames += TScaleCall::Calls - scales - std::uint64_t(item.Pictures);
        stored += item.Stored[0] + item.Stored[1];
        plainFrames += item.PlainFrames;
        plain.Calls += item.PlainAllocations.Calls;
        plain.Bytes += item.PlainAllocations.Bytes;
        pictureFrames += item.PictureFrames;
        withPicture.Calls += item.PictureAllocations.Calls;
        withPicture.Bytes += item.PictureAllocations.Bytes;
        added += item.Added;
        pictures += std::uint64_t(item.Pictures);
    }
    SetThumbnailWriters(savedServices);
    if (frames == 0)
        return;
    const double n = double(frames);
    state.counters["ms/frame"] = cpuMs / n;
    state.counters["wall ms/frame"] = wallMs / n;
    state.counters["frames"] = n / double(state.iterations());
    state.counters["stored"] = double(stored) / double(state.iterations());
    state.counters["added"] = double(added) / double(state.iterations());
    state.counters["pictures"] = double(pictures) / double(state.iterations());
    if (plainFrames > 0) {
        state.counters["allocs/frame"] = double(plain.Calls) / double(plainFrames);
        state.counters["bytes/frame"] = double(plain.Bytes) / double(plainFrames);
    }
    if (pictureFrames > 0) {
        state.counters["allocs/picture frame"] = double(withPicture.Calls) / double(pictureFrames);
        state.counters["bytes/picture frame"] = double(withPicture.Bytes) / double(pictureFrames);
    }
}

void BM_VideoSampling10Min(benchmark::State& state)
{
    SamplingBench(state, Clip(600), state.range(0) != 0 ? 1000 : -1);
}
BENCHMARK(BM_VideoSampling10Min)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// Key frames 10 s apart: completion fills the gaps near the windows' edges.
void BM_VideoSampling10MinKeyFrames10s(benchmark::State& state)
{
    SamplingBench(state, Clip(600, 10), state.range(0) != 0 ? 1000 : -1);
}
BENCHMARK(BM_VideoSampling10MinKeyFrames10s)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_VideoSampling100sStraight(benchmark::State& state)
{
    SamplingBench(state, Clip(100), -1);
}
BENCHMARK(BM_VideoSampling100sStraight)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: ffmpeg at one thread over the same windows.
void PeerBench(benchmark::State& state, int seconds, const std::vector<std::pair<int, int>>& windows,
               const QStringList& decoding, const QString& filter)
{
    const QString clip = Clip(seconds);
    if (clip.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        state.SkipWithError("no ffmpeg command");
        return;
    }
    std::int64_t frames = 0;
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : windows) {
            const double before = benchutil::ChildrenCpuMs();
            QElapsedTimer wall;
            wall.start();
            const std::int64_t n = RunPeer(QStringList{QStringLiteral("-threads"), QStringLiteral("1")} + decoding
                                           + QStringList{QStringLiteral("-ss"), QString::number(from),
                                                         QStringLiteral("-to"), QString::number(to),
                                                         QStringLiteral("-i"), clip, QStringLiteral("-vf"), filter,
                                                         QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                                                         QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                                         QStringLiteral("-y"), QStringLiteral("/dev/null")});
            wallMs += double(wall.nsecsElapsed()) / 1e6;
            cpuMs += benchutil::ChildrenCpuMs() - before;
            if (n <= 0) {
                state.SkipWithError("the ffmpeg command failed");
                return;
            }
            frames += n;
        }
    }
    if (frames == 0)
        return;
    state.counters["ms/frame"] = cpuMs / double(frames);
    state.counters["wall ms/frame"] = wallMs / double(frames);
    state.counters["frames"] = double(frames) / double(state.iterations());
}

void BM_VideoSampling10MinPeerKeyFrames(benchmark::State& state)
{
    PeerBench(state, 600, {{305, 400}, {475, 570}}, {QStringLiteral("-skip_frame"), QStringLiteral("nokey")},
              QStringLiteral("format=bgr24"));
}
BENCHMARK(BM_VideoSampling10MinPeerKeyFrames)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_VideoSampling100sPeerEveryFrame(benchmark::State& state)
{
    PeerBench(state, 100, {{5, 100}}, {},
              QStringLiteral("select='isnan(prev_selected_t)+gte(t-prev_selected_t,0.95)',format=bgr24"));
}
BENCHMARK(BM_VideoSampling100sPeerEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
