// The selection assistant on 100,000 groups of 10 files (a million): Select
// with the name ("*.jpg|*.png"), folder mask, size and date criteria on;
// Unselect with the same criteria after that Select; Unselect all after it.
// Beside each, in the same run, the floor: one pass over the same files with
// plain comparisons (the name's suffix, the folder's prefix, the size and day
// ranges) setting a flag. Counters, the best of the iterations: op_ms,
// floor_ms, ratio and the files selected.
//
// The degree of similarity alone, per media kind (0 files, 1 images, 2
// videos, 3 audio): 10,000 groups of 10 files of the kind, Select with only
// the degree criterion on (lowest 90); counters op_ms and per_file_ns.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "lib/LibClassPackedDate.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanGrid.h"
#include "results/SelectItemsForm.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kItemsPerGroup = 10;
const char* const kExtensions[] = {".jpg", ".png", ".txt", ".JPG", ".gif"};

std::uint16_t Day2024(int dayOfYear)
{
    TPackedDate date;
    date.Set(2024, 1 + (dayOfYear / 28) % 12, 1 + dayOfYear % 28);
    return date.Value;
}

// A search whose pool of the kind holds groups of files: names with varied
// extensions, in 200 folders under /data and /other, sizes from 1 KB to
// about 10 MB, days over a year; images and audio carry sub-hashes.
struct sResults
{
    sResults(int kind, int groups)
    {
        EnsureApplication();
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        services.poolFactory = [](TScanContext* s, std::int32_t k, bool) { return std::make_unique<TGroupPool>(s, k); };
        sCriteria criteria;
        criteria.bSameContent = kind == 0;
        criteria.bModeMediaSimilar = kind != 0;
        criteria.CalculateConstants();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        TGroupPool* pool = scan->Pools()[std::size_t(kind)].get();
        TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        WIN32_FIND_DATAW data{};
        sFoundFile found;
        found.findData = &data;
        std::vector<QString> folders;
        for (int f = 0; f < 200; ++f)
            folders.push_back(QStringLiteral("/%1/set%2/sub%3")
                                  .arg(f % 2 == 0 ? QStringLiteral("data") : QStringLiteral("other"))
                                  .arg(f / 20)
                                  .arg(f % 20));
        const auto item = [&](int n) {
            const std::uint64_t size = 1024 + std::uint64_t(n % 9973) * 1024;
            data.nFileSizeLow = std::uint32_t(size);
            const QString name = QStringLiteral("file%1").arg(n) + QLatin1String(kExtensions[n % 5]);
            std::memset(data.cFileName, 0, sizeof data.cFileName);
            std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
            found.folder = folders[std::size_t((n * 7) % 200)];
            TScanItem* made = device->AddNewItem(found, false);
            made->day = Day2024(n % 336);
            made->SetRowTimes(std::int64_t(size), made->ContentWriteTime());
            made->EditFacts().width = 100;
            made->EditFacts().height = 100;
            if (kind == 1) {
                auto holder = std::make_unique<TImageSubHashes>();
                holder->values = std::make_unique<std::uint64_t[]>(5);
                holder->count = 5;
                for (int i = 0; i < 5; ++i)
                    holder->values[std::size_t(i)] = std::uint64_t(n % 3) * 0x0101010101010101ull;
                made->SetSubHashes(std::move(holder));
            } else if (kind == 3) {
                auto holder = std::make_unique<TAudioSubHashes>();
                holder->words = std::make_unique<std::uint32_t[]>(TAudioSubHashes::kWords);
                for (int i = 0; i < TAudioSubHashes::kWords; ++i)
                    holder->words[std::size_t(i)] = std::uint32_t(n % 3) * 0x01010101u;
                made->SetSubHashes(std::move(holder));
            }
            return made;
        };
        record.Init(std::int8_t(kind));
        AddBenchGroups(*pool, record, groups, kItemsPerGroup, item, true);
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, nullptr, *results);
        results->AddResultGroups(record);
        form = new TfSelectItems(nullptr, 1, false, QString(), QString(), grid->Results(), grid->Controller());
    }
    ~sResults()
    {
        grid->Results().UnselectAll();
        delete form;
    }

    std::unique_ptr<TScan> scan;
    sNewGroups record;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
    TfSelectItems* form = nullptr;
};

sResults& Million()
{
    static sResults results(0, 100000);
    return results;
}

// The four criteria of the measure, switched on once.
void SetCriteria(TfSelectItems& form)
{
    for (TToggleSwitch* t : {form.tsSelectFilename, form.tsSelectInDir, form.tsSelectSize, form.tsSelectDate})
        if (t->State() != tssOn)
            t->click();
    form.eFilename->setText(QStringLiteral("*.jpg|*.png"));
    form.ePath->setText(QStringLiteral("/data/set*"));
    form.cbWildcardsKeepTreeStruct->setChecked(false);
    form.UpdateDirOptions();
    form.leSizeFrom->setText(QStringLiteral("100"));
    form.cbSizeFrom->setCurrentIndex(1);
    form.leSizeTo->setText(QStringLiteral("8"));
    form.cbSizeTo->setCurrentIndex(2);
    form.leDateFrom->setText(TPackedDate(Day2024(30)).ToStr(1));
    form.leDateTo->setText(TPackedDate(Day2024(300)).ToStr(1));
    form.cbAddToCurrentSelection->setChecked(false);
}

// The floor: the same walk with plain comparisons, a flag set on each file
// that passes; the number of files flagged.
std::size_t Floor(sResults& r, std::vector<std::uint8_t>& flags)
{
    const std::uint64_t minSize = 100 * 1024;
    const std::uint64_t maxSize = 8 * 1024 * 1024;
    const std::uint16_t minDay = Day2024(30);
    const std::uint16_t maxDay = Day2024(300);
    const QString prefix = QStringLiteral("/data/set");
    std::size_t i = 0;
    std::size_t count = 0;
    for (const TGroupItems* group : r.grid->Results().Groups())
        for (const TScanItem* item : group->items) {
            const bool pass = (item->name.View().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
                               || item->name.View().endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                              && item->folder.View().startsWith(prefix) && minSize <= item->size && item->size <= maxSize
                              && minDay <= item->day && item->day <= maxDay;
            flags[i++] = pass ? 1 : 0;
            count += pass ? 1 : 0;
        }
    return count;
}

template <class Prepare, class Op>
void TimeAction(benchmark::State& state, Prepare prepare, Op op)
{
    sResults& r = Million();
    SetCriteria(*r.form);
    std::vector<std::uint8_t> flags(std::size_t(100000 * kItemsPerGroup));
    double opMs = 0;
    double floorMs = 0;
    std::size_t flagged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(r);
        state.ResumeTiming();
        auto start = Clock::now();
        op(r);
        const double ms = Milliseconds(Clock::now() - start);
        state.PauseTiming();
        start = Clock::now();
        flagged = Floor(r, flags);
        const double floor = Milliseconds(Clock::now() - start);
        benchmark::DoNotOptimize(flags.data());
        state.ResumeTiming();
        opMs = opMs == 0 ? ms : std::min(opMs, ms);
        floorMs = floorMs == 0 ? floor : std::min(floorMs, floor);
    }
    state.counters["op_ms"] = opMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = opMs / floorMs;
    state.counters["selected"] = double(r.grid->Results().SelectedItems().size());
    state.counters["floor_flagged"] = double(flagged);
}

void BM_SelectItemsSelect(benchmark::State& state)
{
    TimeAction(
        state, [](sResults& r) { r.grid->Results().UnselectAll(); }, [](sResults& r) { r.form->bSelectClick(); });
}
BENCHMARK(BM_SelectItemsSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectItemsUnselect(benchmark::State& state)
{
    TimeAction(
        state, [](sResults& r) { r.grid->Results().SelectAll(); }, [](sResults& r) { r.form->bUnselectClick(); });
}
BENCHMARK(BM_SelectItemsUnselect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectItemsUnselectAll(benchmark::State& state)
{
    TimeAction(
        state, [](sResults& r) { r.grid->Results().SelectAll(); }, [](sResults& r) { r.form->bUnselectAllClick(); });
}
BENCHMARK(BM_SelectItemsUnselectAll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectItemsDegree(benchmark::State& state)
{
    constexpr int kGroups = 10000;
    sResults r(int(state.range(0)), kGroups);
    if (r.form->tsSelectDegSim->isEnabled() && r.form->tsSelectDegSim->State() != tssOn)
        r.form->tsSelectDegSim->click();
    r.form->leSelectDegSimFrom->setText(QStringLiteral("90"));
    r.form->leSelectDegSimTo->setText(QStringLiteral("100"));
    // The files' pool (kind 0) offers no degree switch: the degree reaches
    // them only through the switch turned on by hand.
    r.form->tsSelectDegSim->SetState(tssOn);
    double opMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.grid->Results().UnselectAll();
        state.ResumeTiming();
        const auto start = Clock::now();
        r.form->bSelectClick();
        const double ms = Milliseconds(Clock::now() - start);
        opMs = opMs == 0 ? ms : std::min(opMs, ms);
    }
    state.counters["op_ms"] = opMs;
    state.counters["per_file_ns"] = opMs * 1e6 / double(kGroups * kItemsPerGroup);
    state.counters["selected"] = double(r.grid->Results().SelectedItems().size());
}
BENCHMARK(BM_SelectItemsDegree)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
