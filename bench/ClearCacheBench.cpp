// The cache clearing of the main window: 100,000 file rows in the cache
// database and 100,000 image thumbnails in the 256 shard folders of
// "THUMB/Image", all emptied by ClearCacheDbLite (the tables, the cache
// folder deleted and made again, the temporary folder), beside the floor:
// "rm -rf" of a copy of the same cache folder. Filling is not timed.

#include <cstdlib>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "BenchScratchCache.h"
#include "BenchDatabase.h"
#include "dblite/DBLite.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kShards = 256;

// The thumbnails, 512 bytes each, under root's "THUMB/Image" shards.
void MakeThumbnails(const QString& root)
{
    const QByteArray bytes(512, 'x');
    QList<QString> shards;
    for (int shard = 0; shard < kShards; ++shard) {
        shards << root + QStringLiteral("/THUMB/Image/") + QStringLiteral("%1").arg(shard, 2, 16, QLatin1Char('0')).toUpper();
        QDir().mkpath(shards.back());
    }
    for (int i = 0; i < kFiles; ++i) {
        QFile file(shards[i % kShards] + QStringLiteral("/t") + QString::number(i) + QStringLiteral(".jpg"));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
}

void FillRows(TDBLiteDesc& db)
{
    TDBLiteTable& tf = *db.TF;
    std::uint8_t data[96];
    for (std::uint64_t key = 1; key <= std::uint64_t(kFiles); ++key) {
        std::memset(data, 0, sizeof data);
        const std::uint64_t hi = key * 0x9E3779B97F4A7C15ull;
        std::memcpy(data, &key, 8);
        std::memcpy(data + 8, &hi, 8);
        TDBLiteWriteGuard writer(tf);
        tf.InsertRow(data, 0, false);
    }
}

void BM_ClearCacheDbLite(benchmark::State& state)
{
    TScratchCache scratch;
    if (!scratch.Usable()) {
        state.SkipWithError("the working folder is not a scratch folder");
        return;
    }
    auto main = std::make_unique<TfMain>();
    // The window frees the program's database with itself.
    TDBLiteDesc* db = OpenBenchDatabase(scratch.dir.path()).release();
    gDBLiteDesc = db;
    for (auto _ : state) {
        state.PauseTiming();
        FillRows(*db);
        MakeThumbnails(GetCacheDir());
        state.ResumeTiming();
        main->ClearCacheDbLite();
    }
    if (db->TF->Header()->iRowCount != 0)
        state.SkipWithError("rows left");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ClearCacheDbLite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the shell's recursive removal of a copy of the cache folder.
void BM_ClearCacheFloorRmRf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("Cache"));
    const QByteArray command = "rm -rf '" + QFile::encodeName(copy) + "'";
    for (auto _ : state) {
        state.PauseTiming();
        MakeThumbnails(copy);
        state.ResumeTiming();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("rm failed");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ClearCacheFloorRmRf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
