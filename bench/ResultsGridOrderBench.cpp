// Ordering 100,000 groups of 10 files (a million files, no cache database)
// on a results grid: the groups by number of files, size of the master,
// name of the master and dimensions (files: every dimension ties and the
// group key decides), and the files of every group by size and by name.
// Each beside its floor in the same run: std::stable_sort of the same
// pointers by the same primary key read straight from the groups or files
// (a name becomes one QCollatorSortKey per element inside the timed floor;
// the dimensions' floor sorts by a 64-bit key computed beforehand). Before
// each timing the groups, or the files of each group, are shuffled with the
// same seed (untimed). Counters, the best of the iterations: op_ms,
// floor_ms and ratio.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "common/EnglishLocale.h"
#include "common/ResultsTestAccess.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kIterations = 5;

// The search, its million files in 100,000 groups, and a grid listing them.
struct sOrderGrid
{
    sOrderGrid()
    {
        EnsureApplication();
        scan = MakeBenchScan();
        TGroupPool* pool = scan->Pools()[0].get();
        TBenchFiles files(*scan, QStringLiteral("/photos"));
        sNewGroups record;
        record.Init(0);
        AddBenchGroups(*pool, record, kGroups, kItemsPerGroup, [&](int n) { return files.Item(n); });
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, &window, *results);
        results->AddResultGroups(record);
    }
    void ShuffleGroups()
    {
        std::mt19937 random(89);
        TGroupList& shown = TScanResultsTestAccess::Shown(*results);
        std::shuffle(shown.begin(), shown.end(), random);
    }
    void ShuffleItems()
    {
        std::mt19937 random(89);
        for (TGroupItems* group : grid->Results().Groups())
            std::shuffle(group->items.begin(), group->items.end(), random);
    }

    TBenchResultsWindow window;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
};

sOrderGrid& OrderGrid()
{
    static sOrderGrid grid;
    return grid;
}

template <class Fn>
double Time(Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times op after prepare, then the floor after prepare again, in each
// iteration; the best of each.
template <class Prepare, class Op, class Floor>
void TimeOrder(benchmark::State& state, Prepare prepare, Op op, Floor floor)
{
    double opMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const double ms = Time(op);
        state.PauseTiming();
        prepare();
        const double floorTime = floor();
        state.ResumeTiming();
        opMs = opMs == 0 ? ms : std::min(opMs, ms);
        floorMs = floorMs == 0 ? floorTime : std::min(floorMs, floorTime);
    }
    state.counters["op_ms"] = opMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = opMs / floorMs;
}

// The groups by a key read straight from each group.
template <class Key>
double GroupFloor(sOrderGrid& s, Key key)
{
    return Time([&] {
        TGroupList& shown = TScanResultsTestAccess::Shown(s.grid->Results());
        std::stable_sort(shown.begin(), shown.end(),
                         [&](const TGroupItems* a, const TGroupItems* b) { return key(a) < key(b); });
    });
}

void BM_SortGroups(benchmark::State& state)
{
    const testutil::TEnglishLocaleScope locale;
    sOrderGrid& s = OrderGrid();
    const auto code = std::int32_t(state.range(0));
    const auto op = [&] {
        s.grid->Results().SetGroupOrder(code);
        s.grid->Results().SortGroups();
    };
    const auto floor = [&]() -> double {
        switch (code) {
        case 1: return GroupFloor(s, [](const TGroupItems* g) { return g->items.size(); });
        case 3: return GroupFloor(s, [](const TGroupItems* g) { return g->items[0]->size; });
        case 5:
            return Time([&] {
                QCollator collator;
                collator.setCaseSensitivity(Qt::CaseSensitive);
                std::vector<std::pair<QCollatorSortKey, TGroupItems*>> keyed;
                TGroupList& shown = TScanResultsTestAccess::Shown(s.grid->Results());
                keyed.reserve(shown.size());
                for (TGroupItems* group : shown)
                    keyed.emplace_back(collator.sortKey(group->items[0]->name.ToString()), group);
                std::stable_sort(keyed.begin(), keyed.end(),
                                 [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
                for (std::size_t i = 0; i < keyed.size(); ++i)
                    shown[i] = keyed[i].second;
            });
        default: {
            std::vector<std::pair<std::uint64_t, TGroupItems*>> keyed;
            TGroupList& shown = TScanResultsTestAccess::Shown(s.grid->Results());
            keyed.reserve(shown.size());
            for (TGroupItems* group : shown)
                keyed.emplace_back(group->GetGroupKey(), group);
            return Time([&] {
                std::stable_sort(keyed.begin(), keyed.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t i = 0; i < keyed.size(); ++i)
                    shown[i] = keyed[i].second;
            });
        }
        }
    };
    TimeOrder(state, [&] { s.ShuffleGroups(); }, op, floor);
}
BENCHMARK(BM_SortGroups)->Arg(1)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_SortItemsOfGroups(benchmark::State& state)
{
    const testutil::TEnglishLocaleScope locale;
    sOrderGrid& s = OrderGrid();
    const auto code = std::int32_t(state.range(0));
    const auto op = [&] {
        s.grid->Results().SetItemOrder(code);
        s.grid->Results().SortItemsOfGroups();
    };
    const auto floor = [&]() -> double {
        if (code == 4)
            return Time([&] {
                for (TGroupItems* group : s.grid->Results().Groups())
                    std::stable_sort(group->items.begin(), group->items.end(),
                                     [](const TScanItem* a, const TScanItem* b) { return a->size < b->size; });
            });
        return Time([&] {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<std::pair<QCollatorSortKey, TScanItem*>> keyed;
            for (TGroupItems* group : s.grid->Results().Groups()) {
                keyed.clear();
                for (TScanItem* item : group->items)
                    keyed.emplace_back(collator.sortKey(item->name.ToString()), item);
                std::stable_sort(keyed.begin(), keyed.end(),
                                 [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
                for (std::size_t i = 0; i < keyed.size(); ++i)
                    group->items[i] = keyed[i].second;
            }
        });
    };
    TimeOrder(state, [&] { s.ShuffleItems(); }, op, floor);
}
BENCHMARK(BM_SortItemsOfGroups)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace
