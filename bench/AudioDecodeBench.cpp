// Audio through FFmpeg, one thread, on 60 s files of 44.1 kHz stereo without
// leading silence made here by the ffmpeg command (MP3 at 128 kbit/s, FLAC,
// Ogg Vorbis): TAVcodec::ProcessAudio for the fingerprint (decoding stops
// after 15 s of sound) and for the WAV buffer list at 15000 ms, and the facts
// alone. The counters "allocs/file" and "bytes/file" count the allocations
// of each file after the first outside FFmpeg's calls, the list's blocks
// left out ("list blocks/file": the sound the caller keeps). Compare by hand with
//   fpcalc -length 15 FILE
//   ffmpeg -threads 1 -t 15 -i FILE -f s16le -y /dev/null
// on the same files (kept while the benchmark runs). Skipped when the ffmpeg
// command or the libraries are missing.

#include <cstdint>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "FFmpegCalls.h"
#include "common/AllocationCount.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"

namespace {

// A melody of beeps over a changing tone, 60 s, in the container of the
// extension.
QString Sound(const char* extension)
{
    static QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("sound60.") + QString::fromLatin1(extension));
    QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("aevalsrc=0.4*sin(2*PI*(300+200*sin(t/3))*t)|0.3*sin(2*PI*(440+"
                                       "100*sin(t/2))*t):s=44100:d=60")};
    if (QLatin1String(extension) == QLatin1String("mp3"))
        args << QStringLiteral("-b:a") << QStringLiteral("128k");
    else if (QLatin1String(extension) == QLatin1String("ogg"))
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    return testutil::RunFfmpeg(args << out).isEmpty() ? out : QString();
}

std::uint32_t gWords[kAudioSubHashCount];

struct sPath
{
    QString path;
};

sThumbnailWriters Ops()
{
    sThumbnailWriters ops;
    ops.AnalysisPath = [](TScanItem* item, const std::atomic<bool>*) {
        return reinterpret_cast<sPath*>(item)->path;
    };
    ops.ItemLogText = [](TScanItem*) { return QStringLiteral("[bench]"); };
    ops.AudioSubHashes = [](TScanItem*) { return gWords; };
    return ops;
}

enum eRequest { Facts, Fingerprint, List };

void BM_ProcessAudio(benchmark::State& state, const char* extension, eRequest request)
{
    if (!benchutil::MarkFFmpegCalls()) {
        state.SkipWithError("the FFmpeg libraries do not load");
        return;
    }
    sPath item{Sound(extension)};
    if (item.path.isEmpty()) {
        state.SkipWithError("the ffmpeg command is missing");
        return;
    }
    const sThumbnailWriters saved = GetThumbnailWriters();
    SetThumbnailWriters(Ops());
    TAVcodec decoder(false, nullptr, nullptr);
    auto once = [&](TPcmBufferList* list) {
        TAudioStreamInfo info;
        const std::int32_t r = decoder.ProcessAudio(reinterpret_cast<TScanItem*>(&item), &info,
                                                    request == Facts, list);
        return r == 0 && info.Error == 0;
    };
    TPcmBufferList first(786432);
    if (!once(request == List ? &first : nullptr))
        state.SkipWithError("the file gave no result");
    std::uint64_t calls = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        TPcmBufferList list(786432);
        list.Blocks.reserve(16);
        testutil::TAllocationCount count;
        benchmark::DoNotOptimize(once(request == List ? &list : nullptr));
        calls += count.Calls() - list.Blocks.size();
        bytes += count.Bytes() - list.Blocks.size() * std::uint64_t(list.BlockBytes);
        blocks += list.Blocks.size();
    }
    state.counters["allocs/file"] = double(calls) / double(state.iterations());
    state.counters["bytes/file"] = double(bytes) / double(state.iterations());
    if (request == List)
        state.counters["list blocks/file"] = double(blocks) / double(state.iterations());
    SetThumbnailWriters(saved);
}

BENCHMARK_CAPTURE(BM_ProcessAudio, Mp3Fingerprint, "mp3", Fingerprint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessAudio, FlacFingerprint, "flac", Fingerprint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessAudio, OggFingerprint, "ogg", Fingerprint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessAudio, Mp3List, "mp3", List)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessAudio, FlacList, "flac", List)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessAudio, OggList, "ogg", List)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessAudio, Mp3Facts, "mp3", Facts)->Unit(benchmark::kMillisecond);

} // namespace
