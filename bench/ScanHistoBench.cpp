// The chart of duplicate types redrawn at a progress tick: 1,000,000 files in
// 100,000 groups of 10 that a results grid shows, their names spread over 200
// extensions (each written in lower and in upper case), counted by volume,
// sorted and placed as 51 bars in the chart's box. Beside it in the same run
// its floor: one pass over the same files, through the same groups, adding
// each file's size into a 200-slot array at an index computed beforehand.
// Counters, the best of the iterations: op_ms, floor_ms and ratio.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollArea>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "results/ScanGrid.h"
#include "results/ScanHisto.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kExtensions = 200;

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// The search, its groups in a grid, and each file's extension index in the
// order the grid lists them.
struct sDuplicateTypes
{
    sDuplicateTypes()
    {
        scan = MakeBenchScan();
        TGroupPool* pool = scan->Pools()[0].get();
        TBenchFiles files(*scan, QStringLiteral("/photos"));
        // Neighbours in a group have different extensions; half the
        // extensions come in upper case.
        const auto item = [&](int n) {
            const int extension = (n * 7) % kExtensions;
            const QString text = QStringLiteral("x%1").arg(extension);
            return files.Named(n, QStringLiteral("file%1.").arg(n) + (n % 2 == 0 ? text : text.toUpper()));
        };
        sNewGroups record;
        record.Init(0);
        AddBenchGroups(*pool, record, kGroups, kItemsPerGroup, item);
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, nullptr, *results);
        results->AddResultGroups(record);
        for (const TGroupItems* group : grid->Results().Groups())
            for (int i = 0; i < group->Count(); ++i) {
                const QString name = (*group)[i]->name.ToString();
                index.push_back(std::uint8_t(name.mid(name.lastIndexOf(u'.') + 2).toInt()));
            }
        box = std::make_unique<QScrollArea>();
        box->resize(192, 242);
    }

    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
    std::vector<std::uint8_t> index;
    std::unique_ptr<QScrollArea> box;
};

sDuplicateTypes& DuplicateTypes()
{
    EnsureApplication();
    static sDuplicateTypes types;
    return types;
}

std::int64_t Floor(const sDuplicateTypes& types)
{
    std::array<std::int64_t, kExtensions> sums{};
    std::size_t k = 0;
    for (const TGroupItems* group : types.grid->Results().Groups())
        for (int i = 0; i < group->Count(); ++i)
            sums[types.index[k++]] += std::int64_t((*group)[i]->size);
    return *std::max_element(sums.begin(), sums.end());
}

void BM_HistoRefreshDuplicateTypes(benchmark::State& state)
{
    sDuplicateTypes& types = DuplicateTypes();
    TScanHisto chart(types.scan.get(), types.grid.get(), types.box.get(), 2);
    // The bars exist already, as at every tick after the first.
    chart.Refresh(50, true, true);
    double best = std::numeric_limits<double>::max();
    double bestFloor = std::numeric_limits<double>::max();
    for (auto _ : state) {
        auto start = Clock::now();
        chart.Refresh(50, true, true);
        QCoreApplication::processEvents();
        best = std::min(best, Ms(Clock::now() - start).count());
        start = Clock::now();
        benchmark::DoNotOptimize(Floor(types));
        bestFloor = std::min(bestFloor, Ms(Clock::now() - start).count());
    }
    if (chart.Bars().size() != 51U || chart.Tally().KeyCount != kExtensions)
        state.SkipWithError("the chart does not show 50 extensions and the rest");
    state.counters["op_ms"] = best;
    state.counters["floor_ms"] = bestFloor;
    state.counters["ratio"] = best / bestFloor;
}
BENCHMARK(BM_HistoRefreshDuplicateTypes)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
