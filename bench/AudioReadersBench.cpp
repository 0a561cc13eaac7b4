// The two audio readers over FFmpeg, one thread, on 60 s files of 44.1 kHz
// stereo made here by the ffmpeg command: the fingerprint through TWMF on a
// WMA and through TMMF on an MP3 at 128 kbit/s, beside TAVcodec::ProcessAudio
// on the same files. Skipped when the ffmpeg command or the libraries are
// missing. Beside them the audio driver's RetrieveInfo on an item whose cache
// row already knows its facts: ns per call, and the files it opened.

#include <atomic>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchDatabase.h"
#include "BenchGroups.h"
#include "BenchSounds.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/WMF.h"
#include "lib/LibClassStringsBank.h"
#include "scan/AudioInfoData.h"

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

sAVFunctions gRealAV;
std::atomic<int> gOpens{0};
int CountingOpen(AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options)
{
    ++gOpens;
    return gRealAV.avformat_open_input(context, url, format, options);
}

void BM_AudioRetrieveInfoKnownRow(benchmark::State& state)
{
    if (!testutil::LoadSystemFfmpeg()) {
        state.SkipWithError("the FFmpeg libraries do not load");
        return;
    }
    QTemporaryDir dbDir;
    const std::unique_ptr<TDBLiteDesc> db = OpenBenchDatabase(dbDir.path());
    db->RegisterThread(0);
    {
        TStringsBank bank(true);
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        services.poolFactory = [](TScanContext* s, std::int32_t kind, bool) {
            return std::make_unique<TGroupPool>(s, kind);
        };
        services.database = db.get();
        services.stringsBank = &bank;
        sCriteria criteria;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        TScan scan(services, sScanParams(), criteria, QStringList(), false);
        TBenchFiles files(scan, dbDir.path());
        TScanItem* item = files.Item(0);
        // A row that records the facts, as a file read in an earlier search.
        item->InsertRow(false, false);
        item->EditFacts().duration = 60000;
        item->EditFacts().rate = 44100;
        item->EditFacts().depth = 2;
        item->EditFacts().hasFacts = 1;
        item->WriteAudioFacts();
        // The next search's item of the same file loads that row.
        TScanItem* known = files.Item(0);

        std::atomic<bool> stop{false};
        TAudioInfoData audio(&stop);
        gRealAV = AV();
        AV().avformat_open_input = &CountingOpen;
        gOpens = 0;
        for (auto _ : state) {
            audio.RetrieveInfo(known);
            benchmark::DoNotOptimize(known->Facts().duration);
        }
        AV() = gRealAV;
        state.counters["opens"] = double(gOpens.load());
        if (known->rowOffset == 0 || known->Facts().hasFacts == 0)
            state.SkipWithError("the item did not find its row");
    }
    db->UnregisterThread(0);
}

BENCHMARK(BM_AudioRetrieveInfoKnownRow)->Unit(benchmark::kNanosecond);

} // namespace
