// Card lookups by full path (extension extraction plus one map search),
// building the extension catalogue as the program does at start-up (the
// machine's MIME database, the key store's overrides), and format sniffing of
// a JPEG and of a buffer that no rule matches.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "lib/LibSpec.h"
#include "media/IdCards.h"
#include "mediabase/FileFormat.h"
#include "platform/PerceivedTypes.h"
#include "platform/Registry.h"

namespace {

// A key store of its own, with a few extension overrides, so that the
// user's own store is never read or written.
class TOverrideStore
{
public:
    TOverrideStore()
    {
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/Registry.db"));
        TRegistry reg;
        for (const char* ext : {".jpg", ".mkv", ".new"}) {
            reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\IdCards\\Ext\\") + QLatin1String(ext), true);
            reg.WriteInteger(QStringLiteral("Excluded"), 2);
            reg.CloseKey();
        }
    }
    ~TOverrideStore() { TRegistry::SetStoreFile(dir.path() + QStringLiteral("/unused.db")); }

private:
    QTemporaryDir dir;
};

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
    TOverrideStore store;
    const TIdCardsExt cards{sDarkExtLists{}};
    const QStringList& paths = Paths();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&cards.GetCard(paths[i]));
        i = (i + 1) % paths.size();
    }
}
BENCHMARK(BM_GetCardByPath);

// The steady cost of a build. The MIME database's first use in a process
// also parses its files once (a lookup above has already paid for that here);
// a start pays it once.
void BM_BuildExtensionCatalogue(benchmark::State& state)
{
    TOverrideStore store;
    for (auto _ : state) {
        const TIdCardsExt cards{sDarkExtLists{}};
        benchmark::DoNotOptimize(cards.CardCount());
    }
}
BENCHMARK(BM_BuildExtensionCatalogue)->Unit(benchmark::kMillisecond);

void BM_MimePerceivedTypes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TMimePerceivedTypes().PerceivedTypes());
}
BENCHMARK(BM_MimePerceivedTypes)->Unit(benchmark::kMillisecond);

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
