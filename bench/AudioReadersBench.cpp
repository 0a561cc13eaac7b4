// The two audio readers over FFmpeg, one thread, on 60 s files of 44.1 kHz
// stereo made here by the ffmpeg command: the fingerprint through TWMF on a
// WMA and through TMMF on an MP3 at 128 kbit/s, beside TAVcodec::ProcessAudio
// on the same files. Skipped when the ffmpeg command or the libraries are
// missing.

#include <cstdint>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/WMF.h"

namespace {

QString Sound(const char* extension)
{
    static QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("sound60.") + QString::fromLatin1(extension));
    if (QFile::exists(out))
        return out;
    QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("aevalsrc=0.4*sin(2*PI*(300+200*sin(t/3))*t)|0.3*sin(2*PI*(440+"
                                       "100*sin(t/2))*t):s=44100:d=60")};
    if (QLatin1String(extension) == QLatin1String("mp3"))
        args << QStringLiteral("-b:a") << QStringLiteral("128k");
    else if (QLatin1String(extension) == QLatin1String("wma"))
        args << QStringLiteral("-c:a") << QStringLiteral("wmav2");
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

enum eReader { Mmf, Wmf, Ffmpeg };

void BM_AudioReader(benchmark::State& state, const char* extension, eReader reader)
{
    if (!testutil::LoadSystemFfmpeg()) {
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
