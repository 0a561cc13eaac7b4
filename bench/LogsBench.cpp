// Cost of one log entry written at once, scrambled and plain, from one thread
// and from several; and of an entry below the mask. The log goes to a
// temporary folder and is zipped when each run ends (not timed).

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/Logs.h"
#include "platform/LogLevels.h"

namespace {

TLogs* gBenchLogs = nullptr;
QTemporaryDir* gBenchDir = nullptr;

void Setup(bool scramble)
{
    gBenchDir = new QTemporaryDir;
    gBenchLogs = new TLogs(2, scramble, gBenchDir->path());
}

void Teardown()
{
    delete gBenchLogs;
    delete gBenchDir;
    gBenchLogs = nullptr;
    gBenchDir = nullptr;
}

void BM_LogEntry(benchmark::State& state)
{
    if (state.thread_index() == 0)
        Setup(state.range(0) != 0);
    const QString file = QStringLiteral("Bench.cpp");
    const QString function = QStringLiteral("BM_LogEntry");
    const QString description = QStringLiteral("A typical entry of a scan, with a path: /home/user/Pictures/IMG_0001.JPG");
    for (auto _ : state)
        gBenchLogs->Add(file, 42, function, description, eLogLevel::Info, QString(), -1, false);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        Teardown();
}
BENCHMARK(BM_LogEntry)->ArgName("scrambled")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

void BM_LogEntryBelowTheMask(benchmark::State& state)
{
    QTemporaryDir dir;
    TLogs logs(2, true, dir.path());
    const QString text = QStringLiteral("dropped");
    for (auto _ : state)
        logs.Add(text, 1, text, text, eLogLevel::Verbose, QString(), -1, false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEntryBelowTheMask);

} // namespace
