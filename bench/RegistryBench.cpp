// The settings store on the paths that run per analysed file: the crash
// bookkeeping writes a value named by the file's path before the analysis and
// deletes it afterwards, and the file identification looks paths up. And the
// salvage of a damaged store, which runs once, at the start after damage.

#include <cstdint>
#include <functional>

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

// The store's bytes after the writes, closed (everything stands in the file).
QByteArray StoreBytes(const QTemporaryDir& dir, const std::function<void()>& writes)
{
    const QString file = dir.path() + QStringLiteral("/Registry.db");
    TRegistry::SetStoreFile(file);
    writes();
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/unused.db"));
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// Times the first opening of the damaged bytes as the store, which reads
// them page by page, sets them aside and copies what they hold into a new
// store, to the new store's first answer (the key opened); the values the
// key then holds are counted.
void TimeSalvage(benchmark::State& state, const QTemporaryDir& dir, const QByteArray& damaged, const QString& key)
{
    const QString file = dir.path() + QStringLiteral("/Registry.db");
    const QString unused = dir.path() + QStringLiteral("/unused.db");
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

// A store of 10,000 values (3.5 MB) whose header is damaged: the first
// opening reads it page by page, sets it aside and copies what it holds into
// a new store. Timed from the opening to the new store's first answer.
void BM_SalvageDamagedStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("Software\\Bench\\Profiles");
    QByteArray damaged = StoreBytes(dir, [&] {
        TRegistry reg;
        reg.OpenKey(key, true);
        for (int i = 0; i < 10000; ++i)
            reg.WriteString(QStringLiteral("/home/ann/Pictures/%1/IMG_%2.jpg").arg(i / 100).arg(i),
                            QStringLiteral("checked;2024-05-%1;holiday photos of the year").arg(i % 28 + 1));
    });
    damaged.replace(0, 16, QByteArray(16, '\0'));
    TimeSalvage(state, dir, damaged, key);
}
BENCHMARK(BM_SalvageDamagedStore)->Unit(benchmark::kMillisecond)->Iterations(10);

// A store of 1 MB (settings and 2,900 profile values) damaged three ways,
// salvaged at its first opening: 0 its header zeroed (every page read
// through its cell pointers), 1 the cell pointers of every leaf of its
// tables overwritten (every leaf scanned cell by cell), 2 cut inside its
// last page. Timed from the opening to the new store's first answer.
void BM_Salvage1MBStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("Software\\Bench\\Profiles");
    QByteArray damaged = StoreBytes(dir, [&] {
        TRegistry reg;
        reg.OpenKey(QStringLiteral("Software\\Bench\\Settings"), true);
        for (int i = 0; i < 120; ++i)
            reg.WriteInteger(QStringLiteral("Setting%1").arg(i), i);
        reg.OpenKey(QStringLiteral("\\") + key, true);
        for (int i = 0; i < 2900; ++i)
            reg.WriteString(QStringLiteral("/home/ann/Pictures/%1/IMG_%2.jpg").arg(i / 100).arg(i),
                            QStringLiteral("checked;2024-05-%1;holiday photos of the year").arg(i % 28 + 1));
    });
    constexpr qsizetype kPage = 4096;
    switch (state.range(0)) {
    case 0: damaged.replace(0, 16, QByteArray(16, '\0')); break;
    case 1:
        for (qsizetype page = kPage; page + kPage <= damaged.size(); page += kPage) {
            if (damaged[page] != char(0x0D))
                continue;
            const int cells = (std::uint8_t(damaged[page + 3]) << 8) | std::uint8_t(damaged[page + 4]);
            damaged.replace(page + 8, 2 * cells, QByteArray(2 * cells, char(0xFF)));
        }
        break;
    default: damaged.chop(kPage / 2); break;
    }
    TimeSalvage(state, dir, damaged, key);
}
BENCHMARK(BM_Salvage1MBStore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
