// Card lookups by full path (extension extraction plus one map search) and
// format sniffing of a JPEG and of a buffer that no rule matches.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "media/FileFormat.h"
#include "media/IdCards.h"

namespace {

const QStringList& Paths()
{
    static const QStringList paths = {
        QStringLiteral("/home/user/Pictures/2023/holiday/IMG_0001.jpg"),
        QStringLiteral("/home/user/Music/artist/album/01 - track.flac"),
        QStringLiteral("/home/user/Videos/clip.mkv"),
        QStringLiteral("/home/user/Documents/report.final.pdf"),
        QStringLiteral("/home/user/src/project.v2/Makefile"),
        QStringLiteral("/media/camera/DCIM/100CANON/IMG_1234.cr2"),
    };
    return paths;
}

void BM_GetCardByPath(benchmark::State& state)
{
    const TIdCardsExt cards;
    const QStringList& paths = Paths();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&cards.GetCard(paths[i]));
        i = (i + 1) % paths.size();
    }
}
BENCHMARK(BM_GetCardByPath);

void BM_IdentifyFileFormat(benchmark::State& state)
{
    std::vector<std::uint8_t> jpeg(64 * 1024, 0x55);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    jpeg[jpeg.size() - 2] = 0xFF;
    jpeg[jpeg.size() - 1] = 0xD9;
    std::vector<std::uint8_t> other(64 * 1024, 0x55);
    const bool matchJpeg = state.range(0) != 0;
    const std::vector<std::uint8_t>& data = matchJpeg ? jpeg : other;
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentifyFileFormat(data.data(), data.size(), true));
}
BENCHMARK(BM_IdentifyFileFormat)->Arg(1)->Arg(0);

} // namespace
