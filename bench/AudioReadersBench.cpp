// The two audio readers over FFmpeg, one thread, on 60 s files of 44.1 kHz
// stereo made here by the ffmpeg command: the fingerprint through TWMF on a
// WMA and through TMMF on an MP3 at 128 kbit/s, beside TAVcodec::ProcessAudio
// on the same files. Skipped when the ffmpeg command or the libraries are
// missing.

#include <cstdint>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchSounds.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/WMF.h"

namespace {

using benchutil::Sound60;
using benchutil::SoundItemOps;
using benchutil::sSoundItem;

enum eReader { Mmf, Wmf, Ffmpeg };

void BM_AudioReader(benchmark::State& state, const char* extension, eReader reader)
{
    if (!testutil::LoadSystemFfmpeg()) {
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
    MFStartup();
    TMMF mmf(nullptr);
    TWMF wmf(nullptr);
    TAVcodec decoder(false, nullptr, nullptr);
    TScanItem* scanItem = reinterpret_cast<TScanItem*>(&item);
    bool ok = true;
    for (auto _ : state) {
        TAudioStreamInfo info;
        if (reader == Mmf)
            mmf.GetInfoData(&info, scanItem);
        else if (reader == Wmf)
            wmf.GetInfoData(&info, scanItem);
        else
            decoder.ProcessAudio(scanItem, &info, false, nullptr);
        ok = ok && info.Error == 0;
    }
    if (!ok)
        state.SkipWithError("a fingerprint was not made");
    MFShutdownOnce();
    SetThumbnailWriters(saved);
}

BENCHMARK_CAPTURE(BM_AudioReader, WmfWma, "wma", Wmf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioReader, FfmpegWma, "wma", Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioReader, MmfMp3, "mp3", Mmf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioReader, FfmpegMp3, "mp3", Ffmpeg)->Unit(benchmark::kMillisecond);

} // namespace
