// The settings store on the paths that run per analysed file: the crash
// bookkeeping writes a value named by the file's path before the analysis and
// deletes it afterwards, and the file identification looks paths up.

#include <benchmark/benchmark.h>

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

} // namespace
