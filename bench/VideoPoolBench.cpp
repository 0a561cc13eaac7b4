// The video pool's grouping over synthetic frame maps (no decoding): 1k and
// 10k videos of 190 frames in two windows of 95 (ten-minute videos), levels
// 0, 3 and 5, keys on (SpeedVsAccuracy) and, at 1k, off. Level 0 (12-bit
// keys) and keys off compare nearly every pair: 10k of them would take a
// hundred times the 1k figure, so they run at 1k only. The videos are
// grouped in ranges of 32 as the workers hand them to the main thread.
// Counters: frame-sequence comparisons, in all and per video;
// groups; bytes per video of the frame-hash holders (their arrays'
// capacities) and of the key index.
//
// BM_VideoPoolBytes files 100k videos at level 3 without comparing them (the
// filing alone timed): bytes per video of the holders (the frame maps alone
// and all their sets) and of the key index.
//
// One video in 10 is a copy of an earlier one, so groups are found.
//
// BM_VideoPoolSearch runs the pool's whole run over the same videos as a
// search runs it, with the workers given (BenchMediaSearch.h): its time is
// the run's; counters: the main thread's processor time over the run
// (main_cpu_ms), the time to the first group handed over (first_group_ms),
// groups.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchMediaSearch.h"
#include "common/HashMix.h"
#include "common/ScanCriteriaFixtures.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanFileVideo.h"
#include "scan/ScanItem.h"

namespace {

constexpr std::int32_t kDuration = 600000;
constexpr std::int32_t kRange = 32;

// n videos in the device pool, their frame maps made; every tenth copies
// the one five before it.
void AddVideos(TGroopPoolDevice& device, std::int32_t n)
{
    sVideoSegmentPlan plan;
    PlanVideoSegments(plan, kDuration, sDecoderSettings());
    WIN32_FIND_DATAW data{};
    data.nFileSizeLow = 100000000;
    sFoundFile found;
    found.folder = QStringLiteral("/bench");
    found.findData = &data;
    for (std::int32_t i = 0; i < n; ++i) {
        const QString name = QStringLiteral("v%1.mp4").arg(i);
        std::memset(data.cFileName, 0, sizeof data.cFileName);
        std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
        TScanItem* item = device.AddNewItem(found, false);
        const std::uint64_t content = i % 10 == 9 ? std::uint64_t(i - 5) : std::uint64_t(i);
        auto holder = std::make_unique<TVideoSubHashes>();
        for (int s = 0; s < 2; ++s) {
            const sVideoSegment& w = plan.Segments[s];
            for (std::int32_t k = 0; k < 95; ++k) {
                const std::uint32_t t = std::uint32_t(w.StartMs + k * 1000);
                holder->SetFrame(s, t, HashMix32((content + 1) * 1000003 + t), 0, 0);
            }
        }
        item->SetSubHashes(std::move(holder));
        item->EditFacts().duration = kDuration;
    }
}

struct sVideoSet
{
    sVideoSet(std::int32_t n, std::int32_t level, bool keys)
    {
        sScanParams params;
        params.SpeedVsAccuracy = keys;
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        scan = std::make_unique<TScanRecord>(testutil::SimilarVideosCriteria(level), params, services);
        pool = std::make_unique<TScanFileVideo>(scan.get());
        device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        AddVideos(*device, n);
    }
    // Groups every range; the groups made.
    std::int64_t GroupAll()
    {
        std::int64_t groups = 0;
        const auto n = std::int32_t(device->items.size());
        for (std::int32_t first = 0; first < n; first += kRange) {
            sItemRange range{first, std::min(first + kRange, n) - 1, &device->items, device};
            std::unique_ptr<sNewGroups> record(pool->ManageItems(range));
            if (record)
                groups += std::int64_t(record->groups.size());
        }
        return groups;
    }
    std::size_t HolderBytes(bool framesOnly) const
    {
        std::size_t bytes = 0;
        for (const auto& item : device->items) {
            const auto* video = HolderOf<TVideoSubHashes>(item->SubHashes());
            bytes += framesOnly ? (video->frames[0].capacity() + video->frames[1].capacity()) * sizeof(sVideoFrame)
                                : video->MemoryBytes();
        }
        return bytes;
    }

    std::unique_ptr<TScanRecord> scan;
    std::unique_ptr<TScanFileVideo> pool;
    TGroopPoolDevice* device = nullptr;
};

void BM_VideoPoolGrouping(benchmark::State& state)
{
    const auto n = std::int32_t(state.range(0));
    const auto level = std::int32_t(state.range(1));
    const bool keys = state.range(2) != 0;
    std::int64_t groups = 0;
    std::uint64_t comparisons = 0;
    double holders = 0;
    double index = 0;
    std::unique_ptr<sVideoSet> set;
    for (auto _ : state) {
        state.PauseTiming();
        set.reset();
        set = std::make_unique<sVideoSet>(n, level, keys);
        state.ResumeTiming();
        groups = set->GroupAll();
        state.PauseTiming();
        comparisons = set->pool->comparisons;
        holders = double(set->HolderBytes(false)) / n;
        index = double(set->pool->keyIndex->MemoryBytes()) / n;
        state.ResumeTiming();
    }
    state.counters["comparisons"] = double(comparisons);
    state.counters["comparisons/video"] = double(comparisons) / n;
    state.counters["groups"] = double(groups);
    state.counters["holder B/video"] = holders;
    state.counters["index B/video"] = index;
}
BENCHMARK(BM_VideoPoolGrouping)
    ->ArgNames({"videos", "level", "keys"})
    ->Args({1000, 0, 1})
    ->Args({1000, 3, 1})
    ->Args({1000, 5, 1})
    ->Args({1000, 3, 0})
    ->Args({10000, 3, 1})
    ->Args({10000, 5, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_VideoPoolBytes(benchmark::State& state)
{
    const auto n = std::int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        sVideoSet set(n, 3, true);
        const std::uint32_t hashMask = set.pool->levels[3].uiHashMask;
        const std::uint32_t keyMask = set.pool->KeyMask();
        for (const auto& item : set.device->items)
            TScanItem::IndexVideoSubHashes(item->SubHashes(), hashMask, keyMask, kDuration, sDecoderSettings());
        state.ResumeTiming();
        // The filing alone is timed.
        for (const auto& item : set.device->items) {
            for (std::uint32_t key : *HolderOf<TVideoSubHashes>(item->SubHashes())->keySet)
                set.pool->AddToKeyIndex(key, item.get());
            item->SubHashes()->filed = true;
        }
        state.PauseTiming();
        state.counters["frames B/video"] = double(set.HolderBytes(true)) / n;
        state.counters["holder B/video"] = double(set.HolderBytes(false)) / n;
        state.counters["index B/video"] = double(set.pool->keyIndex->MemoryBytes()) / n;
        state.counters["keys"] = double(set.pool->keyIndex->KeyCount());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VideoPoolBytes)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arguments: videos, level, workers.
void BM_VideoPoolSearch(benchmark::State& state)
{
    const auto n = std::int32_t(state.range(0));
    sScanParams params;
    params.SpeedVsAccuracy = true;
    sMediaRun run;
    for (auto _ : state) {
        run = RunMediaSearch<TScanFileVideo>(2, testutil::SimilarVideosCriteria(std::int32_t(state.range(1))), params,
                                             std::int32_t(state.range(2)),
                                             [&](TGroupPool&, TGroopPoolDevice& device) { AddVideos(device, n); });
        state.SetIterationTime(run.ms / 1000.0);
    }
    state.counters["main_cpu_ms"] = run.mainCpuMs;
    state.counters["first_group_ms"] = run.firstGroupMs;
    state.counters["groups"] = double(run.groups);
}
BENCHMARK(BM_VideoPoolSearch)
    ->ArgNames({"videos", "level", "workers"})
    ->Args({1000, 0, 4})
    ->Args({1000, 3, 4})
    ->Args({1000, 5, 4})
    ->Args({10000, 3, 4})
    ->Args({10000, 5, 4})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
