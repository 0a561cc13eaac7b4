// The video frame hash, one thread, on BGR24 BMP frames in memory:
// - HashFrame (content box, blank test and hash) on 1920 x 1080 and
//   3840 x 2160 frames and on a letterboxed 1080p frame, beside the floor: a
//   plain loop that reads the same sampled pixels once (every W/480-th column
//   of every H/480-th row) and sums 3R + 6G + B;
// - FindContentRect on the letterboxed 1080p frame (140-row bars).
// The counter "allocs/frame" counts allocations inside the timed loop.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QImage>

#include "common/AllocationCount.h"
#include "common/BmpFrames.h"
#include "common/ImageFixtures.h"
#include "fingerprint/VideoHash.h"
#include "mediabase/BitmapEx.h"

namespace {

// Qt's image code may leave the upper halves of the vector registers dirty,
// which slows every SSE instruction after it until a vzeroupper: the
// fixtures are made first, then the state is cleared before measuring.
void ClearUpperVectorHalves()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx"))
        asm volatile("vzeroupper" ::: "memory");
#endif
}

// A plasma picture brightened so that no line of it is a border; 4K is the
// 1080p picture with every pixel doubled both ways (written pixel by pixel).
QImage Picture(int scale)
{
    static const QImage base = [] {
        QImage image = testutil::PlasmaImage(1920, 1080, 3, 2);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb(20 + qRed(row[x]) * 220 / 255, 20 + qGreen(row[x]) * 220 / 255,
                              20 + qBlue(row[x]) * 220 / 255);
        }
        return image;
    }();
    if (scale == 1)
        return base;
    QImage image(base.width() * scale, base.height() * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* from = reinterpret_cast<const QRgb*>(base.constScanLine(y / scale));
        for (int x = 0; x < image.width(); ++x)
            row[x] = from[x / scale];
    }
    return image;
}

// 0: 1920 x 1080; 1: 3840 x 2160; 2: 1920 x 1080 with 140-row black bars
// (the bars are the zeros the BMP starts with).
const QByteArray& Frame(int kind)
{
    static const QByteArray frames[3] = {
        testutil::BmpFrame(Picture(1), 24),
        testutil::BmpFrame(Picture(2), 24),
        [] {
            QByteArray bmp = testutil::BmpFrame(Picture(1), 24);
            const int stride = 1920 * 3;
            for (int y = 0; y < 1080; ++y)
                if (y < 140 || y >= 940)
                    std::memset(bmp.data() + 54 + std::size_t(1079 - y) * stride, 0, stride);
            return bmp;
        }(),
    };
    return frames[kind];
}

const char* FrameName(int kind)
{
    return kind == 0 ? "1920x1080" : kind == 1 ? "3840x2160" : "1920x1080 letterboxed";
}

void BM_HashFrame(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const QByteArray& bmp = Frame(kind);
    TVideoHash hasher;
    VideoSubHash result;
    hasher.HashFrame(bmp.constData(), std::uint64_t(bmp.size()), 0, result, true, true);
    if (result.Quality != 1 || result.Blank != 0)
        state.SkipWithError("the frame does not hash");
    ClearUpperVectorHalves();
    benchalloc::Start();
    for (auto _ : state) {
        result = VideoSubHash{};
        hasher.HashFrame(bmp.constData(), std::uint64_t(bmp.size()), 0, result, true, true);
        benchmark::DoNotOptimize(result);
    }
    benchalloc::Stop();
    state.counters["allocs/frame"] = double(benchalloc::Counted().Calls) / double(state.iterations());
    state.SetLabel(FrameName(kind));
}
BENCHMARK(BM_HashFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The floor: the sampled pixels of the whole frame read once.
void BM_HashFrameFloor(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const QByteArray& bmp = Frame(kind);
    TBitmapEx frame;
    frame.AttachBmp(bmp.constData(), std::uint64_t(bmp.size()), false);
    const std::int32_t sx = std::max(1, frame.width / 480);
    const std::int32_t sy = std::max(1, frame.height / 480);
    ClearUpperVectorHalves();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::int32_t y = 0; y < frame.height; y += sy) {
            const std::uint8_t* row = frame.scanBase + std::int64_t(frame.heightM1 - y) * frame.stride;
            for (std::int32_t x = 0; x < frame.width; x += sx) {
                const std::uint8_t* p = row + 3 * x;
                sum += 3u * p[2] + 6u * p[1] + p[0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(FrameName(kind));
}
BENCHMARK(BM_HashFrameFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FindContentRect(benchmark::State& state)
{
    const QByteArray& bmp = Frame(2);
    TBitmapEx frame;
    frame.AttachBmp(bmp.constData(), std::uint64_t(bmp.size()), false);
    if (frame.FindContentRect(0, 8, 2, false, 5, 40) != TRect{0, 140, 1919, 939})
        state.SkipWithError("the bars are not found");
    ClearUpperVectorHalves();
    for (auto _ : state) {
        const TRect box = frame.FindContentRect(0, 8, 2, false, 5, 40);
        benchmark::DoNotOptimize(box);
    }
    state.SetLabel(FrameName(2));
}
BENCHMARK(BM_FindContentRect)->Unit(benchmark::kMicrosecond);

} // namespace
