// The frame-sequence comparison of two videos, per pair (CompareFrameSequences
// at level 3), with the counter allocs/pair over the timed loop:
// - two videos of 190 frames in two windows of 95: a copy whose offset step 0
//   finds, an unrelated video, and a copy whose hashes differ by three bits
//   but for one and two bits on two frames, so that all three Hamming steps
//   run (each scans the partner's unique hashes for every probe hash);
// - the floor: one pass of 190 x 17 bit counts over packed words;
// - the cost by size in one series (merged single-series mode): 50, 190 and
//   380 frames, the step-0 copy and the all-steps copy.

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/AllocationCount.h"
#include "common/HashMix.h"
#include "fingerprint/BitCount.h"
#include "mediabase/DecoderSettings.h"
#include "scan/FrameSequences.h"
#include "scan/GroupPool.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

enum class eCopy { Same, Unrelated, AllSteps };

// Bits flipped in the masked part of frame k of an all-steps copy.
std::uint32_t Flips(std::uint32_t k)
{
    const std::uint32_t b0 = k % 24;
    const std::uint32_t b1 = (k + 7) % 24;
    const std::uint32_t b2 = (k + 15) % 24;
    if (k == 3)
        return 1u << b0;
    if (k == 9)
        return (1u << b0) | (1u << b1);
    return (1u << b0) | (1u << b1) | (1u << b2);
}

struct sBenchPair
{
    // frames per series; two series unless single.
    sBenchPair(std::uint32_t frames, bool twoSeries, eCopy copy)
    {
        sCriteria criteria;
        criteria.CalculateConstants();
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        scan = std::make_unique<TScanRecord>(criteria, sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 2);
        device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        found.folder = QStringLiteral("/bench");
        found.findData = &data;
        const std::int32_t length = std::int32_t(frames) * 1000;
        sVideoSegmentPlan plan;
        plan.Segments[0] = sVideoSegment{0, 300000, length, 1000};
        if (twoSeries)
            plan.Segments[1] = sVideoSegment{1, 500000, length, 1000};
        a = Make(u"a.mp4", plan, frames, twoSeries, 1, eCopy::Same);
        b = Make(u"b.mp4", plan, frames, twoSeries, copy == eCopy::Unrelated ? 2 : 1, copy);
        table = std::make_unique<sTimestampTable>(scan.get(), kSensibilityVideo[3], sDecoderSettings());
    }
    std::unique_ptr<TScanItem> Make(const char16_t* name, const sVideoSegmentPlan& plan, std::uint32_t frames,
                                    bool twoSeries, std::uint64_t seed, eCopy copy)
    {
        const QString n = QString::fromUtf16(name);
        std::memset(data.cFileName, 0, sizeof data.cFileName);
        std::memcpy(data.cFileName, n.utf16(), std::size_t(n.size()) * 2);
        auto item = std::make_unique<TScanItem>(found, device, pool.get(), false);
        auto holder = std::make_unique<TVideoSubHashes>();
        for (int s = 0; s < (twoSeries ? 2 : 1); ++s)
            for (std::uint32_t k = 0; k < frames; ++k) {
                const std::uint32_t t = std::uint32_t(plan.Segments[s].StartMs) + k * 1000;
                std::uint32_t h = HashMix32(seed * 1000003 + t);
                if (copy == eCopy::AllSteps)
                    h ^= Flips(k);
                holder->SetFrame(s, t, h, 0, 0);
            }
        holder->plan = std::make_unique<sVideoSegmentPlan>(plan);
        TScanItem::IndexVideoSubHashes(holder.get(), 0x00FFFFFFu, 0x00FFFFFFu, 600000, sDecoderSettings());
        item->SetSubHashes(std::move(holder));
        item->EditFacts().duration = 600000;
        return item;
    }
    std::unique_ptr<TScanRecord> scan;
    std::unique_ptr<TGroupPool> pool;
    TGroopPoolDevice* device = nullptr;
    WIN32_FIND_DATAW data{};
    sFoundFile found;
    std::unique_ptr<TScanItem> a;
    std::unique_ptr<TScanItem> b;
    std::unique_ptr<sTimestampTable> table;
};

void RunPair(benchmark::State& state, sBenchPair& pair)
{
    std::int64_t similar = CompareFrameSequences(*pair.table, pair.a.get(), pair.b.get(), 3); // the first pair grows the scratch
    state.counters["similar"] = double(similar);
    benchalloc::Start();
    for (auto _ : state) {
        similar += CompareFrameSequences(*pair.table, pair.a.get(), pair.b.get(), 3);
        benchmark::DoNotOptimize(similar);
    }
    benchalloc::Stop();
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/pair"] = double(benchalloc::Counted().Calls) / double(state.iterations());
}

void BM_CompareFrameSequences(benchmark::State& state)
{
    const auto copy = eCopy(state.range(0));
    sBenchPair pair(95, true, copy);
    state.SetLabel(copy == eCopy::Same ? "step-0 copy" : copy == eCopy::Unrelated ? "unrelated" : "all steps");
    RunPair(state, pair);
}
BENCHMARK(BM_CompareFrameSequences)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The floor: 190 probe words against 17 partner words each.
void BM_FrameSequenceFloor(benchmark::State& state)
{
    std::vector<std::uint32_t> words(190 + 17);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = HashMix32(i);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < 190; ++i)
            for (std::size_t k = 0; k < 17; ++k)
                sum += BitCount32(words[i] ^ words[190 + k]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameSequenceFloor)->Unit(benchmark::kMicrosecond);

void BM_CompareFrameSequencesBySize(benchmark::State& state)
{
    const auto frames = std::uint32_t(state.range(0));
    const auto copy = eCopy(state.range(1));
    sBenchPair pair(frames, false, copy);
    state.SetLabel(copy == eCopy::Same ? "step-0 copy" : "all steps");
    RunPair(state, pair);
}
BENCHMARK(BM_CompareFrameSequencesBySize)
    ->Args({50, 0})
    ->Args({190, 0})
    ->Args({380, 0})
    ->Args({50, 2})
    ->Args({190, 2})
    ->Args({380, 2})
    ->Unit(benchmark::kMicrosecond);

} // namespace
