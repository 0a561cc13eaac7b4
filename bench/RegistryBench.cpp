// The settings store on the paths that run per analysed file: the crash
// bookkeeping writes a value named by the file's path before the analysis and
// deletes it afterwards, and the file identification looks paths up. And the
// salvage of a damaged store, which runs once, at the start after damage.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Registry.h"

namespace {

class TStoreFixture
{
public:
    TStoreFixture() { TRegistry::SetStoreFile(dir.path() + QStringLiteral("/Registry.db")); }
    ~TStoreFixture() { TRegistry::SetStoreFile(dir.path() + QStringLiteral("/unused.db")); }

private:
    QTemporaryDir dir;
};

void BM_WriteThenDeleteValue(benchmark::State& state)
{
    TStoreFixture fixture;
    TRegistry reg;
    reg.OpenKey(QStringLiteral("Software\\Bench\\Crash\\ProcessingFiles"), true);
    int i = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("/home/ann/Pictures/2020/IMG_%1.jpg").arg(i++);
        reg.WriteInteger(name, 1);
        benchmark::DoNotOptimize(reg.DeleteValue(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteThenDeleteValue);

void BM_LookUpValue(benchmark::State& state)
{
    TStoreFixture fixture;
    TRegistry reg;
    reg.OpenKey(QStringLiteral("Software\\Bench\\Crash\\BlackList"), true);
    for (int i = 0; i < 10000; ++i)
        reg.WriteInteger(QStringLiteral("/home/ann/Music/track%1.mp3").arg(i), i);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.ValueExists(QStringLiteral("/home/ann/music/TRACK%1.mp3").arg(i++ % 20000)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookUpValue);

// A store of 10,000 values (3.5 MB) whose header is damaged: the first
// opening reads it page by page, sets it aside and copies what it holds into
// a new store. Timed from the opening to the new store's first answer.
void BM_SalvageDamagedStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Registry.db");
    const QString unused = dir.path() + QStringLiteral("/unused.db");
    const QString key = QStringLiteral("Software\\Bench\\Profiles");
    TRegistry::SetStoreFile(file);
    {
        TRegistry reg;
        reg.OpenKey(key, true);
        for (int i = 0; i < 10000; ++i)
            reg.WriteString(QStringLiteral("/home/ann/Pictures/%1/IMG_%2.jpg").arg(i / 100).arg(i),
                            QStringLiteral("checked;2024-05-%1;holiday photos of the year").arg(i % 28 + 1));
    }
    TRegistry::SetStoreFile(unused); // closed: everything stands in the file
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    QByteArray damaged = in.readAll();
    in.close();
    damaged.replace(0, 16, QByteArray(16, '\0'));
    qsizetype kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("Registry.db*")}, QDir::Files))
            QFile::remove(dir.filePath(name));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(damaged);
        out.close();
        state.ResumeTiming();
        TRegistry::SetStoreFile(file);
        TRegistry reg(KEY_READ);
        benchmark::DoNotOptimize(reg.OpenKeyReadOnly(key));
        state.PauseTiming();
        kept = reg.GetValueNames().size();
        TRegistry::SetStoreFile(unused);
        state.ResumeTiming();
    }
    state.counters["kept"] = double(kept);
    state.counters["bytes"] = double(damaged.size());
}
BENCHMARK(BM_SalvageDamagedStore)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
