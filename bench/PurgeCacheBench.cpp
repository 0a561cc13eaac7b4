// The purge of the cache folders when the main window closes: 100,000 image
// thumbnails in the 256 shard folders of "THUMB/Image", half of them written
// two days ago and due to go by age, beside the floor: a bare walk of the
// same tree with lstat on every file and an unlink of the same half.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <memory>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QComboBox>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "BenchScratchCache.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kShards = 256;

QByteArray ShardFolder(int shard)
{
    return QFile::encodeName(GetCacheDir(QStringLiteral("THUMB/Image/")
                                         + QStringLiteral("%1").arg(shard, 2, 16, QLatin1Char('0')).toUpper()));
}

// The thumbnails: 512 bytes each, the odd ones written two days ago.
void MakeThumbnails()
{
    const QByteArray bytes(512, 'x');
    const time_t old = time(nullptr) - 48 * 3600;
    const utimbuf times{old, old};
    for (int shard = 0; shard < kShards; ++shard)
        QDir().mkpath(QFile::decodeName(ShardFolder(shard)));
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray path = ShardFolder(i % kShards) + "/t" + QByteArray::number(i) + ".jpg";
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(bytes);
        file.close();
        if (i % 2 == 1)
            utime(path.constData(), &times);
    }
}

void BM_PurgeFilesInCache(benchmark::State& state)
{
    TScratchCache scratch;
    if (!scratch.Usable()) {
        state.SkipWithError("the working folder is not a scratch folder");
        return;
    }
    auto main = std::make_unique<TfMain>();
    main->leAutoPurgeCacheFileSize->setText(QStringLiteral("100"));
    main->cbAutoPurgeCacheFileSize->setCurrentIndex(1);
    main->leAutoPurgeCacheFileDays->setText(QStringLiteral("24"));
    for (auto _ : state) {
        state.PauseTiming();
        MakeThumbnails();
        state.ResumeTiming();
        main->PurgeFilesInCache();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PurgeFilesInCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: every entry of every shard read and lstat'ed, the old half
// unlinked.
void BM_PurgeFloorLstatWalk(benchmark::State& state)
{
    TScratchCache scratch;
    if (!scratch.Usable()) {
        state.SkipWithError("the working folder is not a scratch folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        MakeThumbnails();
        const time_t limit = time(nullptr) - 24 * 3600;
        state.ResumeTiming();
        for (int shard = 0; shard < kShards; ++shard) {
            const QByteArray folder = ShardFolder(shard);
            DIR* d = opendir(folder.constData());
            if (d == nullptr)
                continue;
            while (const dirent* e = readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                const QByteArray path = folder + '/' + e->d_name;
                struct stat st;
                if (lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit)
                    unlink(path.constData());
            }
            closedir(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PurgeFloorLstatWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
