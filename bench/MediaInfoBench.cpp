// The property item's answers for a video and a song: the retrieval with
// the own readers not allowed, so every request reads the file's stream
// facts through FFmpeg (the system's libraries). The files are made by the
// ffmpeg command: a one-second MPEG-4 clip with AAC sound, a one-second MP3
// with ID3 tags and a cover.

#include <cstdint>

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "decode/AVcodec.h"
#include "decode/StreamFacts.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"

namespace {

using namespace testutil;

struct sStreamMedia
{
    QTemporaryDir dir;
    QString clip;
    QString song;
    QString error;
    // The extension cards the retrieval routes by.
    TIdCardsExt cards{sDarkExtLists{}, TFixedPerceivedTypes()};
};

const sStreamMedia& Media()
{
    static sStreamMedia* media = [] {
        auto* m = new sStreamMedia(); // lives for the run
        m->clip = m->dir.filePath(QStringLiteral("clip.mp4"));
        m->song = m->dir.filePath(QStringLiteral("song.mp3"));
        m->error = MakeRotatedClip(m->clip);
        if (m->error.isEmpty())
            m->error = MakeTaggedMp3(m->song);
        if (m->error.isEmpty() && LoadRessources(QString()))
            m->error = QStringLiteral("the system's FFmpeg libraries do not load");
        SetStreamFactsReader(&ReadStreamFacts);
        return m;
    }();
    return *media;
}

// Argument 0: the clip with the results grid's video request (0x404100);
// 1: the song with the audio request (0x80FC000).
void BM_PropertySourceStreams(benchmark::State& state)
{
    const sStreamMedia& media = Media();
    if (!media.error.isEmpty()) {
        state.SkipWithError(media.error.toStdString().c_str());
        return;
    }
    const bool song = state.range(0) != 0;
    const QString& path = song ? media.song : media.clip;
    const std::uint32_t mask = song ? 0x80FC000u : 0x404100u;
    for (auto _ : state) {
        TMediaInfo info;
        info.RetreiveInfo(path, mask, false, &media.cards);
        benchmark::DoNotOptimize(info.FoundMask);
    }
}
BENCHMARK(BM_PropertySourceStreams)->ArgName("song")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
