// A results grid of 100,000 groups of 10 files (a million files, half of
// the groups images, no cache database), ordered by the size of their
// master: the images filter released and pressed again, and "Display all
// the hidden duplicates" after every tenth group was hidden, each beside
// its floor in the same run: std::stable_partition plus std::stable_sort of
// the same list by the same key. Then "Same size" on a row of 1,000,000
// unique files beside one pass that hashes their sizes into a table of
// counts. Counters, the best of the iterations: op_ms, floor_ms and ratio.

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "common/ResultsTestAccess.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kUniqueFiles = 1000000;
constexpr int kIterations = 5;
// By the size of the master, the largest first.
constexpr std::int32_t kGroupOrder = -3;

template <class Fn>
double Time(Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct sViewGrid
{
    sViewGrid()
    {
        EnsureApplication();
        scan = MakeBenchScan();
        TBenchFiles files(*scan, QStringLiteral("/files"));
        TBenchFiles images(*scan, QStringLiteral("/photos"), 0, 1);
        sNewGroups record;
        record.Init(0);
        int n = 0;
        for (int g = 0; g < kGroups; ++g) {
            TBenchFiles& maker = g % 2 == 0 ? files : images;
            TGroupPool& pool = *scan->Pools()[std::size_t(g % 2)];
            TGroupItems* group = pool.NewGroup(maker.Item(n), maker.Item(n + 1));
            n += 2;
            for (int i = 2; i < kItemsPerGroup; ++i)
                group->AddItem(maker.Item(n++));
            record.AddGroup(group);
            record.placed.push_back(group);
            scan->NumberGroup(*group);
        }
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, &window, *results);
        results->AddResultGroups(record);
        results->SetGroupOrder(kGroupOrder);
        results->SortGroups();
    }
    TGroupPool& Images() const { return *scan->Pools()[1]; }

    TBenchResultsWindow window;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
};

sViewGrid& ViewGrid()
{
    static sViewGrid grid;
    return grid;
}

bool MasterLarger(const TGroupItems* a, const TGroupItems* b)
{
    return a->items[0]->size > b->items[0]->size;
}

// The best times of the iterations, and the counters they make.
struct sBest
{
    void Add(double op, double floor)
    {
        opMs = opMs == 0 ? op : std::min(opMs, op);
        floorMs = floorMs == 0 ? floor : std::min(floorMs, floor);
    }
    void Report(benchmark::State& state) const
    {
        state.counters["op_ms"] = opMs;
        state.counters["floor_ms"] = floorMs;
        state.counters["ratio"] = opMs / floorMs;
    }
    double opMs = 0;
    double floorMs = 0;
};

void BM_ImagesFilterUpAndDown(benchmark::State& state)
{
    sViewGrid& s = ViewGrid();
    sBest best;
    for (auto _ : state) {
        const double ms = Time([&] {
            s.grid->Results().SetDisplayFilter(1, 1);
            s.grid->Results().FilterGroupsByKind(1, true, 0);
            s.grid->Results().SetDisplayFilter(1, 0);
            s.grid->Results().FilterGroupsByKind(1, false, 0);
        });
        state.PauseTiming();
        TGroupList& shown = TScanResultsTestAccess::Shown(s.grid->Results());
        TGroupList hidden;
        const TGroupPool* images = &s.Images();
        const double floor = Time([&] {
            const auto out = std::stable_partition(shown.begin(), shown.end(),
                                                   [images](const TGroupItems* g) { return g->Pool != images; });
            hidden.assign(out, shown.end());
            shown.erase(out, shown.end());
            shown.insert(shown.end(), hidden.begin(), hidden.end());
            std::stable_sort(shown.begin(), shown.end(), MasterLarger);
        });
        state.ResumeTiming();
        best.Add(ms, floor);
    }
    best.Report(state);
}
BENCHMARK(BM_ImagesFilterUpAndDown)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_ShowAllHiddenAfterHidingEveryTenthGroup(benchmark::State& state)
{
    sViewGrid& s = ViewGrid();
    sBest best;
    for (auto _ : state) {
        state.PauseTiming();
        const auto hideTenth = [&] {
            for (std::size_t i = 0; i < s.grid->Results().Groups().size(); i += 10)
                s.grid->Results().SelectItem(s.grid->Results().Groups()[i]->items[1]);
            s.grid->Results().HideGroupsWithSelection();
        };
        hideTenth();
        state.ResumeTiming();
        const double ms = Time([&] { s.grid->Results().ShowAllHidden(); });
        state.PauseTiming();
        hideTenth();
        TGroupList& shown = TScanResultsTestAccess::Shown(s.grid->Results());
        TGroupList& hidden = TScanResultsTestAccess::Hidden(s.grid->Results());
        const double floor = Time([&] {
            const auto back = std::stable_partition(hidden.begin(), hidden.end(),
                                                    [](const TGroupItems* g) { return !g->Hidden; });
            shown.insert(shown.end(), back, hidden.end());
            hidden.erase(back, hidden.end());
            std::stable_sort(shown.begin(), shown.end(), MasterLarger);
        });
        for (TGroupItems* group : shown)
            group->Hidden = false;
        state.ResumeTiming();
        best.Add(ms, floor);
    }
    best.Report(state);
}
BENCHMARK(BM_ShowAllHiddenAfterHidingEveryTenthGroup)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_SameSizeOnAMillionUniqueFiles(benchmark::State& state)
{
    EnsureApplication();
    std::unique_ptr<TScan> scan = MakeBenchScan();
    TBenchFiles files(*scan, QStringLiteral("/unique"));
    std::vector<TScanItem*> items;
    items.reserve(kUniqueFiles);
    for (int n = 0; n < kUniqueFiles; ++n)
        items.push_back(files.Item(n));
    TGroupItems group(scan->Pools()[0].get(), 1, nullptr, items[0]);
    // The results' states of the files, where their subgroups go.
    TItemStates states;
    group.items.reserve(items.size());
    for (std::size_t i = 1; i < items.size(); ++i)
        group.AddItem(items[i]);
    sBest best;
    for (auto _ : state) {
        const double ms = Time([&] { states.HighlightSubgroups(group, 4, 0); });
        state.PauseTiming();
        std::size_t classes = 0;
        const double floor = Time([&] {
            std::unordered_map<std::uint64_t, std::int32_t> counts;
            counts.reserve(group.items.size());
            for (const TScanItem* item : group.items)
                ++counts[item->size];
            classes = counts.size();
        });
        benchmark::DoNotOptimize(classes);
        state.ResumeTiming();
        best.Add(ms, floor);
    }
    best.Report(state);
}
BENCHMARK(BM_SameSizeOnAMillionUniqueFiles)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace
