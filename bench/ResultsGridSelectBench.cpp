// The selection commands on a results grid of 100,000 groups of 10 files (a
// million files, file i of each group in the folder "/data/i", no cache
// database): "All except column 1", "Reverse all" with half the files
// selected in random order, and the files of "/data/3" with its subfolders.
// Each beside its floor in the same run: one plain loop over the same files
// that flips each file's flag and appends the file to a vector that has the
// capacity it needs (for the folder, a prefix test on the folder's text
// first). The selection is prepared untimed before each; counters, the best
// of the iterations: op_ms, floor_ms and ratio.

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kIterations = 5;

template <class Fn>
double Time(Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct sSelectGrid
{
    sSelectGrid()
    {
        EnsureApplication();
        scan = MakeBenchScan();
        std::vector<std::unique_ptr<TBenchFiles>> folders;
        for (int i = 0; i < kItemsPerGroup; ++i)
            folders.push_back(std::make_unique<TBenchFiles>(*scan, QStringLiteral("/data/%1").arg(i)));
        sNewGroups record;
        record.Init(0);
        AddBenchGroups(*scan->Pools()[0], record, kGroups, kItemsPerGroup,
                       [&](int n) { return folders[std::size_t(n % kItemsPerGroup)]->Item(n); });
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, &window, *results);
        results->AddResultGroups(record);
        for (const TGroupItems* group : grid->Results().Groups())
            for (TScanItem* item : group->items) {
                item->SetRowTimes(std::int64_t(item->size), item->ContentWriteTime());
                files.push_back(item);
            }
        floorList.reserve(files.size());
    }
    ~sSelectGrid() { grid->Results().UnselectAll(); }

    // The floor over the files that pass the test (the file and its place
    // in its group), in the grid's order: the
    // flag flipped, the file appended when it is set now. The flags go back
    // to what they were, untimed.
    template <class Test>
    double FloorMs(Test test)
    {
        // Every file holds its record before the timing.
        TScanResults& model = grid->Results();
        std::vector<std::uint8_t> flags;
        flags.reserve(files.size());
        for (TScanItem* item : files)
            flags.push_back(model.GiveState(item).selected);
        floorList.clear();
        const double ms = Time([&] {
            for (const TGroupItems* group : grid->Results().Groups())
                for (std::size_t i = 0; i < group->items.size(); ++i)
                    if (TScanItem* item = group->items[i]; test(item, i)) {
                        sItemState& record = model.GiveState(item);
                        record.selected ^= 1;
                        if (record.selected != 0)
                            floorList.push_back(item);
                    }
        });
        benchmark::DoNotOptimize(floorList.data());
        for (std::size_t i = 0; i < files.size(); ++i)
            model.GiveState(files[i]).selected = flags[i];
        return ms;
    }

    TBenchResultsWindow window;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
    // Every file, in the grid's order.
    std::vector<TScanItem*> files;
    std::vector<TScanItem*> floorList;
};

sSelectGrid& SelectGrid()
{
    static sSelectGrid grid;
    return grid;
}

// Times the command after prepare, then the floor after prepare again (both
// start from the same selection); the best of each.
template <class Prepare, class Op, class Test>
void TimeCommand(benchmark::State& state, Prepare prepare, Op op, Test test)
{
    sSelectGrid& s = SelectGrid();
    double opMs = 0;
    double floorMs = 0;
    std::size_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(s);
        state.ResumeTiming();
        const double ms = Time([&] { op(s); });
        state.PauseTiming();
        selected = s.grid->Results().SelectedItems().size();
        prepare(s);
        const double floor = s.FloorMs(test);
        state.ResumeTiming();
        opMs = opMs == 0 ? ms : std::min(opMs, ms);
        floorMs = floorMs == 0 ? floor : std::min(floorMs, floor);
    }
    state.counters["op_ms"] = opMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = opMs / floorMs;
    state.counters["selected"] = double(selected);
}

void BM_SelectAllExceptMaster(benchmark::State& state)
{
    TimeCommand(
        state, [](sSelectGrid& s) { s.grid->Results().UnselectAll(); },
        [](sSelectGrid& s) { s.grid->Results().SelectAllExceptMaster(); },
        [](const TScanItem*, std::size_t position) { return position > 0; });
}
BENCHMARK(BM_SelectAllExceptMaster)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_ReverseAllHalfSelected(benchmark::State& state)
{
    // Half the files, selected in random order.
    std::vector<TScanItem*> half = SelectGrid().files;
    std::shuffle(half.begin(), half.end(), std::mt19937(91));
    half.resize(half.size() / 2);
    TimeCommand(
        state,
        [&half](sSelectGrid& s) {
            s.grid->Results().UnselectAll();
            for (TScanItem* item : half)
                s.grid->Results().SelectItem(item);
        },
        [](sSelectGrid& s) { s.grid->Results().ReverseSelection(); }, [](const TScanItem*, std::size_t) { return true; });
}
BENCHMARK(BM_ReverseAllHalfSelected)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_SelectFolderWithSubfolders(benchmark::State& state)
{
    const QString folder = QStringLiteral("/data/3");
    TimeCommand(
        state, [](sSelectGrid& s) { s.grid->Results().UnselectAll(); },
        [&folder](sSelectGrid& s) { s.grid->Results().SelectItemsInFolder(folder, true); },
        [&folder](const TScanItem* item, std::size_t) {
            const QStringView text = item->folder.View();
            return text.startsWith(folder) && (text.size() == folder.size() || text[folder.size()] == u'/');
        });
}
BENCHMARK(BM_SelectFolderWithSubfolders)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace
