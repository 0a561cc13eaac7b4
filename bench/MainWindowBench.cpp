// The main window built to its first paint: the component tree alone (the
// form description's widgets, aligned, painted into an image) beside the
// whole construction (the tree, then every construction step) painted the
// same way. Destruction is not timed. And the window's thread from the
// window's showing on, its web requests going to a service that never
// answers: the longest time it leaves a 10 ms timer waiting.

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchApplication.h"
#include "BenchLoopbackPort.h"
#include "platform/Registry.h"
#include "startup/Http.h"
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

// The first activation with the update check due and the statistic's start:
// both requests go to the silent service. Timed: a second of the window's
// event loop from the showing on; the counter is the longest gap between
// two ticks of a 10 ms timer.
void BM_MainWindowActivationSilentService(benchmark::State& state)
{
    TBenchStore store;
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    // Connections are taken and never answered.
    const TLoopbackPort service(true);
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(service.Port());
    THttp* const previous = gHttp;
    qint64 longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        THttp http(address);
        gHttp = &http;
        gSettings.AS2S = 1;
        gSettings.S2S = 1;
        gSettings.ProxyON = 0;
        gSettings.NumStarts = 3;
        gSettings.LastCheckUpdate = 0;
        gSettings.ScanOnStart = 0;
        gSettings.PeriodDiscov = 0;
        auto main = std::make_unique<TfMain>();
        main->cbCheckNewVersion->setChecked(true);
        main->NewVersionDialog = [](const QString&) {};
        state.ResumeTiming();

        QElapsedTimer clock;
        qint64 last = 0;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticks.start();
        main->show();
        main->activateWindow();
        // The activation may not come offscreen: it is asked for as well.
        QTimer::singleShot(0, main.get(), [&] { main->FormActivate(); });
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        ticks.stop();
        longest = std::max(longest, clock.elapsed() - last);

        state.PauseTiming();
        main.reset();
        gHttp = previous;
        state.ResumeTiming();
    }
    state.counters["LongestGapMs"] = double(longest);
}
BENCHMARK(BM_MainWindowActivationSilentService)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
