// The main window built to its first paint: the component tree alone (the
// form description's widgets, aligned, painted into an image) beside the
// whole construction (the tree, then every construction step) painted the
// same way. Destruction is not timed.

#include <memory>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "BenchApplication.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

// A settings store of its own, so the construction's registry work touches
// nothing of the user's.
struct TBenchStore
{
    TBenchStore()
    {
        EnsureApplication();
        TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
        if (fFormMurvo == nullptr)
            fFormMurvo = new TfFormMurvo();
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
    }
    ~TBenchStore() { TRegistry::SetStoreFile(QString()); }
    QTemporaryDir dir;
};

void BM_MainComponentTree(benchmark::State& state)
{
    TBenchStore store;
    for (auto _ : state) {
        auto form = std::make_unique<TfMainForm>();
        benchmark::DoNotOptimize(form->grab());
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainComponentTree)->Unit(benchmark::kMillisecond);

void BM_MainWindowFirstPaint(benchmark::State& state)
{
    TBenchStore store;
    for (auto _ : state) {
        auto main = std::make_unique<TfMain>();
        benchmark::DoNotOptimize(main->grab());
        state.PauseTiming();
        main.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
