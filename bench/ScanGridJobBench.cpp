// The completion of a file job on 100,000 items (10,000 groups of 10, the
// nine duplicates of each deleted), as the main thread runs it when a
// deletion ends; beside it, in the same run, one pass over the items that
// reads their file states. With the option that hides deleted files ticked
// (/1), every group's visible files are counted again; without it (/0) the
// group sizes alone bound the widest group. Counters, means over the
// iterations: completion_ms, pass_ms and ratio (completion / pass).

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "app/MsgDlg.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 10000;
constexpr int kItemsPerGroup = 10;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct sJobSetup
{
    explicit sJobSetup(bool hide)
        : autoHide(hide)
        , scan(MakeBenchScan(&autoHide))
    {
        TGroupPool* pool = scan->Pools()[0].get();
        TBenchFiles files(*scan, QStringLiteral("/d"));
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, &window, *results);
        sNewGroups record;
        record.Init(0);
        AddBenchGroups(*pool, record, kGroups, kItemsPerGroup, [&](int n) { return files.Item(n); });
        results->AddResultGroups(record);
        for (TGroupItems* group : grid->Results().DuplicateGroups())
            for (TScanItem* each : group->items) {
                items.push_back(each);
                if (each != group->items.front())
                    grid->Results().GiveState(each).fileState = 3;
            }
    }

    std::atomic<bool> autoHide;
    std::unique_ptr<TScan> scan;
    TBenchResultsWindow window;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
    std::vector<TScanItem*> items;
};

void BM_ScanGridJobDone(benchmark::State& state)
{
    EnsureApplication();
    static sJobSetup shown(false);
    static sJobSetup hidden(true);
    sJobSetup& setup = state.range(0) != 0 ? hidden : shown;
    SetMsgDlgHandler([](const QString&, int, int, int, QObject*) { return mrOk; });
    sJobResult result;
    result.Bytes = 123456789;
    Clock::duration doneTotal{}, passTotal{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const sJobCompletion done = setup.grid->Results().CompleteJob(eJobKind::DeleteFiles, result);
        setup.grid->JobDone(eJobKind::DeleteFiles, false, result, QString(), done);
        doneTotal += Clock::now() - start;

        const auto passStart = Clock::now();
        int present = 0;
        for (const TScanItem* item : setup.items)
            present += setup.grid->Results().States().Read(item).fileState < 3 ? 1 : 0;
        benchmark::DoNotOptimize(present);
        passTotal += Clock::now() - passStart;
    }
    const double runs = double(state.iterations());
    state.counters["completion_ms"] = Milliseconds(doneTotal) / runs;
    state.counters["pass_ms"] = Milliseconds(passTotal) / runs;
    state.counters["ratio"] = Milliseconds(doneTotal) / Milliseconds(passTotal);
    SetMsgDlgHandler({});
}
BENCHMARK(BM_ScanGridJobDone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
