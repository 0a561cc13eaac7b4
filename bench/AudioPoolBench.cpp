// The audio pool's grouping over generated fingerprints (no decoding): 1k,
// 10k and 100k recordings, levels 0 to 5, keys on and off
// (SpeedVsAccuracy). The recordings are grouped in ranges of 64 as the
// workers hand them to the main thread. Counters: candidates met in the
// index (pairs); ns per pair; the floor (the 72 XOR-popcounts of a pair
// over packed words, measured here) for as many pairs, and the ratio of the
// grouping's time to it; final tests; groups; bytes per recording of the
// fingerprint holders (as allocator chunks), the index and the packed
// fingerprints.
//
// One recording in 20 is a copy of an earlier one with two bits of each
// word changed, so the grouping finds groups as it would among real
// recordings.
//
// BM_AudioPoolSearch runs the pool's whole run over the same fingerprints as
// a search runs it, with the workers given (BenchMediaSearch.h): its time is
// the run's; counters: the main thread's processor time over the run
// (main_cpu_ms), the time to the first group handed over (first_group_ms),
// groups.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchMediaSearch.h"
#include "common/ScanCriteriaFixtures.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanFileAudio.h"
#include "scan/ScanItem.h"

namespace {

using TWords = std::array<std::uint32_t, 24>;

const std::vector<TWords>& Fingerprints(int n)
{
    static std::map<int, std::vector<TWords>> made;
    std::vector<TWords>& prints = made[n];
    if (!prints.empty())
        return prints;
    std::mt19937 random{std::uint32_t(n)};
    prints.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        TWords& w = prints[std::size_t(i)];
        if (i >= 20 && i % 20 == 0) {
            w = prints[random() % std::uint32_t(i)];
            for (auto& word : w)
                word ^= (1u << (random() % 32)) | (1u << (16 + random() % 16));
        } else {
            for (auto& word : w)
                word = random();
        }
    }
    return prints;
}

// The sum of the 72 distances of the probe's windows with each fingerprint
// of the packed array.
__attribute__((target_clones("popcnt", "default"))) std::uint64_t SumWindows(const std::uint32_t* packed,
                                                                            std::size_t count,
                                                                            const std::uint32_t* probe)
{
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < count; ++k, packed += 24)
        for (int w = 0; w < 24; w += 3)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    sum += std::uint64_t(std::popcount(probe[w + i] ^ packed[w + j]));
    return sum;
}

// ns per pair of the floor.
double FloorNsPerPair()
{
    static double ns = 0.0;
    if (ns > 0.0)
        return ns;
    const std::size_t count = 1 << 14;
    std::vector<std::uint32_t> packed(count * 24);
    std::mt19937 random(7);
    for (auto& w : packed)
        w = random();
    const int rounds = 400;
    std::uint64_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        sum += SumWindows(packed.data(), count, packed.data() + 24 * std::size_t(r));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
    ns = seconds * 1e9 / (double(rounds) * double(count));
    return ns;
}

// The recordings of the fingerprints in the device pool, with their holders
// as the workers make them; the holders' bytes as the allocator's chunks
// (the request and 8 bytes of header, in steps of 16, 32 at the least).
std::uint64_t AddRecordings(TGroopPoolDevice& device, const std::vector<TWords>& prints)
{
    WIN32_FIND_DATAW data{};
    data.nFileSizeLow = 3000000;
    sFoundFile found;
    found.folder = QStringLiteral("/music");
    found.findData = &data;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        const QString name = QStringLiteral("s%1.mp3").arg(i);
        std::memset(data.cFileName, 0, sizeof data.cFileName);
        std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
        device.AddNewItem(found, false);
    }
    auto chunk = [](std::size_t request) { return std::max<std::size_t>(32, (request + 8 + 15) & ~std::size_t(15)); };
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        TScanItem* item = device.items[i].get();
        item->CreateSubHash();
        item->AllocSubHashArray(24);
        auto* holder = HolderOf<TAudioSubHashes>(item->SubHashes());
        std::copy(prints[i].begin(), prints[i].end(), holder->words.get());
        bytes += chunk(sizeof(TAudioSubHashes)) + chunk(24 * sizeof(std::uint32_t));
    }
    return bytes;
}

class TBenchAudio
{
public:
    TBenchAudio(const std::vector<TWords>& prints, std::int32_t level, bool keys)
    {
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        sScanParams params;
        params.SpeedVsAccuracy = keys;
        scan_ = std::make_unique<TScanRecord>(testutil::SimilarAudioCriteria(level), params, services);
        pool_ = std::make_unique<TScanFileAudio>(scan_.get());
        device_ = std::make_unique<TGroopPoolDevice>(pool_.get());
        holderBytes = AddRecordings(*device_, prints);
    }
    // Groups every recording in ranges of 64; the groups made.
    std::int64_t Group()
    {
        std::int64_t groups = 0;
        const std::int32_t n = std::int32_t(device_->items.size());
        for (std::int32_t first = 0; first < n; first += 64) {
            sItemRange range{first, std::min(first + 63, n - 1), &device_->items, device_.get()};
            std::unique_ptr<sNewGroups> record(pool_->ManageItems(range));
            if (record)
                groups += std::int64_t(record->groups.size());
        }
        return groups;
    }
    TScanFileAudio& Pool() { return *pool_; }
    std::uint64_t holderBytes = 0;

private:
    std::unique_ptr<TScanRecord> scan_;
    std::unique_ptr<TScanFileAudio> pool_;
    std::unique_ptr<TGroopPoolDevice> device_;
};

// Arguments: recordings, level, keys (0/1).
void BM_AudioPoolGrouping(benchmark::State& state)
{
    const std::vector<TWords>& prints = Fingerprints(int(state.range(0)));
    const std::int32_t level = std::int32_t(state.range(1));
    const bool keys = state.range(2) != 0;
    const double floorNs = FloorNsPerPair();
    std::uint64_t pairs = 0;
    std::uint64_t finalTests = 0;
    std::int64_t groups = 0;
    double seconds = 0.0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto audio = std::make_unique<TBenchAudio>(prints, level, keys);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        groups = audio->Group();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        pairs = audio->Pool().pairsTested;
        finalTests = audio->Pool().finalTests;
        bytes = audio->holderBytes + audio->Pool().IndexBytes();
        audio.reset();
        state.ResumeTiming();
    }
    const double n = double(prints.size());
    state.counters["pairs"] = double(pairs);
    state.counters["ns_per_pair"] = pairs > 0 ? seconds * 1e9 / double(pairs) : 0.0;
    state.counters["floor_s"] = floorNs * double(pairs) * 1e-9;
    state.counters["x_floor"] = pairs > 0 ? seconds / (floorNs * double(pairs) * 1e-9) : 0.0;
    state.counters["final_tests"] = double(finalTests);
    state.counters["groups"] = double(groups);
    state.counters["bytes_per_recording"] = double(bytes) / n;
}
BENCHMARK(BM_AudioPoolGrouping)
    ->ArgNames({"recordings", "level", "keys"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: recordings, level, workers.
void BM_AudioPoolSearch(benchmark::State& state)
{
    const std::vector<TWords>& prints = Fingerprints(int(state.range(0)));
    sScanParams params;
    params.SpeedVsAccuracy = true;
    sMediaRun run;
    for (auto _ : state) {
        run = RunMediaSearch<TScanFileAudio>(3, testutil::SimilarAudioCriteria(std::int32_t(state.range(1))), params,
                                             std::int32_t(state.range(2)),
                                             [&](TGroupPool&, TGroopPoolDevice& device) { AddRecordings(device, prints); });
        state.SetIterationTime(run.ms / 1000.0);
    }
    state.counters["main_cpu_ms"] = run.mainCpuMs;
    state.counters["first_group_ms"] = run.firstGroupMs;
    state.counters["groups"] = double(run.groups);
}
BENCHMARK(BM_AudioPoolSearch)
    ->ArgNames({"recordings", "level", "workers"})
    ->ArgsProduct({{100000}, {0, 3, 5}, {4}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
