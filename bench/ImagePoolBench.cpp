// The image pool's grouping over the hashes of generated 24 x 24 grids (no
// decoding): 1k, 10k and 100k images, levels 0, 3 and 5, keys on and off
// (SpeedVsAccuracy), rotations and symmetries on and off. The images are
// grouped in ranges of 64 as the workers hand them to the main thread.
// Counters: pairs met in the index; ns per pair; the floor (one XOR-popcount
// a pair over packed words, measured here) for as many pairs, and the ratio
// of the grouping's time to it; groups; bytes per image of the sub-hash
// holders (as allocator chunks) and the index (its capacities).
//
// One grid in 20 is a near copy of an earlier one (a little noise), so the
// grouping finds groups as it would among real pictures.
//
// BM_ImagePoolSearch runs the pool's whole run over the same grids as a
// search runs it, with the workers given (BenchMediaSearch.h): its time is
// the run's; counters: the main thread's processor time over the run
// (main_cpu_ms), the time to the first group handed over (first_group_ms),
// groups.

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchMediaSearch.h"
#include "common/ScanCriteriaFixtures.h"
#include "fingerprint/ImageHash.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanItem.h"

namespace {

using THashes = std::vector<std::array<std::uint64_t, 10>>;

// A smooth picture: a few low-frequency waves and a little noise, cell sums
// of a 24 x 24 grid as the sampler makes them (up to 2550 a pixel).
void SmoothGrid(sMatrix<std::int32_t>& grid, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double fx[4], fy[4], phase[4], amp[4];
    for (int k = 0; k < 4; ++k) {
        fx[k] = 0.5 + 3.0 * unit(random);
        fy[k] = 0.5 + 3.0 * unit(random);
        phase[k] = 6.283 * unit(random);
        amp[k] = unit(random);
    }
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            double v = 0.0;
            for (int k = 0; k < 4; ++k)
                v += amp[k] * std::cos(fx[k] * c / 24.0 * 6.283 + fy[k] * r / 24.0 * 6.283 + phase[k]);
            grid[r][c] = std::int32_t(100000 + 40000 * v + 2000 * unit(random));
        }
}

const THashes& Hashes(int n)
{
    static std::map<int, THashes> made;
    THashes& hashes = made[n];
    if (!hashes.empty())
        return hashes;
    std::mt19937 random{std::uint32_t(n)};
    TImageHash hasher(24);
    std::vector<std::vector<std::int32_t>> kept; // 24 x 24, row by row
    std::uint32_t block[kImageHashWords] = {};
    hashes.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        if (i >= 20 && i % 20 == 0) {
            // A near copy of an earlier picture.
            const std::vector<std::int32_t>& original = kept[random() % kept.size()];
            for (int r = 0; r < 24; ++r)
                for (int c = 0; c < 24; ++c)
                    hasher.grid[r][c] = original[std::size_t(24 * r + c)] + std::int32_t(random() % 1500);
        } else {
            SmoothGrid(hasher.grid, random);
            if (kept.size() < 1000) {
                std::vector<std::int32_t>& copy = kept.emplace_back(576);
                for (int r = 0; r < 24; ++r)
                    for (int c = 0; c < 24; ++c)
                        copy[std::size_t(24 * r + c)] = hasher.grid[r][c];
            }
        }
        hasher.ComputeHash(block);
        block[0] = std::uint32_t(random());
        block[1] = std::uint32_t(random());
        for (int k = 0; k < 10; ++k)
            hashes[std::size_t(i)][std::size_t(k)] = block[2 * k] | std::uint64_t(block[2 * k + 1]) << 32;
    }
    return hashes;
}

// Pairs of the probe and the words within 16 bits, with the processor's bit
// count where it has one (as the pool's scans).
__attribute__((target_clones("popcnt", "default"))) std::uint64_t CountNear(const std::vector<std::uint64_t>& words,
                                                                           std::uint64_t probe)
{
    std::uint64_t hits = 0;
    for (std::uint64_t w : words)
        hits += std::popcount(probe ^ w) <= 16 ? 1 : 0;
    return hits;
}

// ns per XOR-popcount over a packed array, the partner held in a register.
double FloorNsPerPair()
{
    static double ns = 0.0;
    if (ns > 0.0)
        return ns;
    std::vector<std::uint64_t> words(1 << 16);
    std::mt19937_64 random(7);
    for (auto& w : words)
        w = random();
    const int rounds = 2000;
    std::uint64_t hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        hits += CountNear(words, words[std::size_t(r)]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(hits);
    ns = seconds * 1e9 / (double(rounds) * double(words.size()));
    return ns;
}

// The images of the hashes in the device pool, with their holders as the
// workers make them: ten computed, five kept without rotations. The
// holders' bytes as the allocator's chunks (the request and 8 bytes of
// header, in steps of 16, 32 at the least).
std::uint64_t AddImages(TGroopPoolDevice& device, const THashes& hashes, bool rotSym)
{
    WIN32_FIND_DATAW data{};
    data.nFileSizeLow = 100000;
    sFoundFile found;
    found.folder = QStringLiteral("/pictures");
    found.findData = &data;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i);
        std::memset(data.cFileName, 0, sizeof data.cFileName);
        std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
        device.AddNewItem(found, false);
    }
    auto chunk = [](std::size_t request) { return std::max<std::size_t>(32, (request + 8 + 15) & ~std::size_t(15)); };
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        TScanItem* item = device.items[i].get();
        item->CreateSubHash();
        item->AllocSubHashArray(10);
        auto* holder = HolderOf<TImageSubHashes>(item->SubHashes());
        std::copy(hashes[i].begin(), hashes[i].end(), holder->values.get());
        if (!rotSym)
            TScanItem::ShrinkImageSubHash(holder);
        bytes += chunk(sizeof(TImageSubHashes)) + chunk(std::size_t(holder->count) * 8);
    }
    return bytes;
}

class TBenchImages
{
public:
    TBenchImages(const THashes& hashes, std::int32_t level, bool keys, bool rotSym)
    {
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        sScanParams params;
        params.SpeedVsAccuracy = keys;
        scan_ = std::make_unique<TScanRecord>(testutil::SimilarImagesCriteria(level, rotSym), params, services);
        pool_ = std::make_unique<TScanFileImage>(scan_.get());
        device_ = std::make_unique<TGroopPoolDevice>(pool_.get());
        holderBytes = AddImages(*device_, hashes, rotSym);
    }
    // Groups every image in ranges of 64; the groups made.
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
    TScanFileImage& Pool() { return *pool_; }
    std::uint64_t holderBytes = 0;

private:
    std::unique_ptr<TScanRecord> scan_;
    std::unique_ptr<TScanFileImage> pool_;
    std::unique_ptr<TGroopPoolDevice> device_;
};

// Arguments: images, level, keys (0/1), rotations (0/1).
void BM_ImagePoolGrouping(benchmark::State& state)
{
    const THashes& hashes = Hashes(int(state.range(0)));
    const std::int32_t level = std::int32_t(state.range(1));
    const bool keys = state.range(2) != 0;
    const bool rotSym = state.range(3) != 0;
    const double floorNs = FloorNsPerPair();
    std::uint64_t pairs = 0;
    std::uint64_t finalTests = 0;
    std::int64_t groups = 0;
    double seconds = 0.0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto images = std::make_unique<TBenchImages>(hashes, level, keys, rotSym);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        groups = images->Group();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        pairs = images->Pool().pairsTested;
        finalTests = images->Pool().finalTests;
        bytes = images->holderBytes + images->Pool().subHashIndex->MemoryBytes();
        images.reset();
        state.ResumeTiming();
    }
    const double n = double(hashes.size());
    state.counters["pairs"] = double(pairs);
    state.counters["ns_per_pair"] = pairs > 0 ? seconds * 1e9 / double(pairs) : 0.0;
    state.counters["floor_s"] = floorNs * double(pairs) * 1e-9;
    state.counters["x_floor"] = pairs > 0 ? seconds / (floorNs * double(pairs) * 1e-9) : 0.0;
    state.counters["final_tests"] = double(finalTests);
    state.counters["groups"] = double(groups);
    state.counters["bytes_per_image"] = double(bytes) / n;
}
BENCHMARK(BM_ImagePoolGrouping)
    ->ArgNames({"images", "level", "keys", "rot"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 3, 5}, {1, 0}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: images, level, workers.
void BM_ImagePoolSearch(benchmark::State& state)
{
    const THashes& hashes = Hashes(int(state.range(0)));
    const auto level = std::int32_t(state.range(1));
    sScanParams params;
    params.SpeedVsAccuracy = true;
    sMediaRun run;
    for (auto _ : state) {
        run = RunMediaSearch<TScanFileImage>(1, testutil::SimilarImagesCriteria(level, false), params,
                                             std::int32_t(state.range(2)),
                                             [&](TGroupPool&, TGroopPoolDevice& device) { AddImages(device, hashes, false); });
        state.SetIterationTime(run.ms / 1000.0);
    }
    state.counters["main_cpu_ms"] = run.mainCpuMs;
    state.counters["first_group_ms"] = run.firstGroupMs;
    state.counters["groups"] = double(run.groups);
}
BENCHMARK(BM_ImagePoolSearch)
    ->ArgNames({"images", "level", "workers"})
    ->ArgsProduct({{100000}, {0, 3, 5}, {4}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
