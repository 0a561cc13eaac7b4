// Audio through FFmpeg, one thread, on 60 s files of 44.1 kHz stereo without
// leading silence made here by the ffmpeg command (MP3 at 128 kbit/s, FLAC,
// Ogg Vorbis): TAVcodec::ProcessAudio for the fingerprint (decoding stops
// after 15 s of sound) and for the WAV buffer list at 15000 ms, and the facts
// alone. The counters "allocs/file" and "bytes/file" count the allocations
// of each file after the first outside FFmpeg's calls, the list's blocks
// left out ("list blocks/file": the sound the caller keeps).
// Beside them, on the same files: FFmpeg's own decoding of 15 s in-process,
// nothing converted (the floor of both requests), and the peers as commands,
// "cpu ms/file" being their CPU as child processes:
//   fpcalc -length 15 FILE
//   ffmpeg -threads 1 -t 15 -i FILE -f s16le -y /dev/null
//   ffmpeg -threads 1 -t 0.01 -i FILE -f s16le -y /dev/null (its start alone)
// Skipped when the ffmpeg command (fpcalc: package libchromaprint-tools of
// tools/bench-packages.txt) or the libraries are missing.

#include <cstdint>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "FFmpegCalls.h"
#include "PeerCpu.h"
#include "common/AllocationCount.h"
#include "BenchSounds.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"

namespace {

using benchutil::Sound60;
using benchutil::SoundItemOps;
using benchutil::sSoundItem;

enum eRequest { Facts, Fingerprint, List };

void BM_ProcessAudio(benchmark::State& state, const char* extension, eRequest request)
{
    if (!benchutil::MarkFFmpegCalls()) {
        state.SkipWithError("the FFmpeg libraries do not load");
        return;
    }
    sSoundItem item{Sound60(extension)};
    if (item.path.isEmpty()) {
        state.SkipWithError("the ffmpeg command is missing");
        return;
    }
    const sThumbnailWriters saved = GetThumbnailWriters();
    SetThumbnailWriters(SoundItemOps());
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

// FFmpeg alone: the file opened, its first audio stream decoded at one thread
// until 15 s of samples came out, nothing converted.
void BM_FFmpegDecode15s(benchmark::State& state, const char* extension)
{
    const QString path = Sound60(extension);
    if (!benchutil::MarkFFmpegCalls() || path.isEmpty()) {
        state.SkipWithError("the FFmpeg libraries or the ffmpeg command are missing");
        return;
    }
    const QByteArray name = path.toUtf8();
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (AV().avformat_open_input(&format, name.constData(), nullptr, nullptr) != 0) {
            state.SkipWithError("the file does not open");
            return;
        }
        AVCodecContext* context = nullptr;
        const int index = AV().avformat_find_stream_info(format, nullptr) < 0
                              ? -1
                              : AV().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec =
            index < 0 ? nullptr : AV().avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        if (codec != nullptr)
            context = AV().avcodec_alloc_context3(codec);
        if (context == nullptr || AV().avcodec_parameters_to_context(context, format->streams[index]->codecpar) < 0
            || (context->thread_count = 1, AV().avcodec_open2(context, codec, nullptr)) < 0) {
            AV().avcodec_free_context(&context);
            AV().avformat_close_input(&format);
            state.SkipWithError("no audio decoder");
            return;
        }
        AVPacket* packet = AV().av_packet_alloc();
        AVFrame* frame = AV().av_frame_alloc();
        const std::int64_t wanted = 15LL * context->sample_rate;
        std::int64_t samples = 0;
        while (samples < wanted && AV().av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && AV().avcodec_send_packet(context, packet) >= 0) {
                while (AV().avcodec_receive_frame(context, frame) >= 0) {
                    samples += frame->nb_samples;
                    AV().av_frame_unref(frame);
                }
            }
            AV().av_packet_unref(packet);
        }
        benchmark::DoNotOptimize(samples);
        AV().av_frame_free(&frame);
        AV().av_packet_free(&packet);
        AV().avcodec_free_context(&context);
        AV().avformat_close_input(&format);
    }
}

BENCHMARK_CAPTURE(BM_FFmpegDecode15s, Mp3, "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FFmpegDecode15s, Flac, "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FFmpegDecode15s, Ogg, "ogg")->Unit(benchmark::kMillisecond);

enum ePeer { Fpcalc, Ffmpeg15s, FfmpegStart };

// One peer command a file; the time columns are this process's waiting.
void BM_Peer(benchmark::State& state, const char* extension, ePeer peer)
{
    const QString path = Sound60(extension);
    if (path.isEmpty()) {
        state.SkipWithError("the ffmpeg command is missing");
        return;
    }
    const QString length = peer == FfmpegStart ? QStringLiteral("0.01") : QStringLiteral("15");
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const double before = benchutil::ChildrenCpuMs();
        QElapsedTimer wall;
        wall.start();
        const QString error =
            peer == Fpcalc
                ? testutil::RunMediaTool("fpcalc", "libchromaprint-tools", {QStringLiteral("-length"), length, path})
                : testutil::RunFfmpeg({QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-t"), length,
                                       QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("s16le"),
                                       QStringLiteral("/dev/null")});
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        cpuMs += benchutil::ChildrenCpuMs() - before;
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["cpu ms/file"] = cpuMs / double(state.iterations());
    state.counters["wall ms/file"] = wallMs / double(state.iterations());
}

BENCHMARK_CAPTURE(BM_Peer, FpcalcMp3, "mp3", Fpcalc)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, FpcalcFlac, "flac", Fpcalc)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, FpcalcOgg, "ogg", Fpcalc)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, Ffmpeg15sMp3, "mp3", Ffmpeg15s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, Ffmpeg15sFlac, "flac", Ffmpeg15s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, Ffmpeg15sOgg, "ogg", Ffmpeg15s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, FfmpegStartMp3, "mp3", FfmpegStart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, FfmpegStartFlac, "flac", FfmpegStart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, FfmpegStartOgg, "ogg", FfmpegStart)->Unit(benchmark::kMillisecond);

} // namespace
