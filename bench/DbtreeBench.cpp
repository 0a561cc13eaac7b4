// The indexes' B+ tree beside the standard containers: one million random
// 128-bit keys (the file table's key) inserted into an empty container, and
// each of them looked up once in another order; the tree packed. Values are
// 64-bit row offsets in all three. Making the keys and emptying a container are not
// timed.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "dblite/Dbtree.h"
#include "platform/WinHeap.h"

namespace {

constexpr std::size_t kKeys = 1000000;

struct sKeyHash
{
    std::size_t operator()(const sDBLiteKey128& key) const { return key.lo ^ (key.hi * 0x9E3779B97F4A7C15u); }
};

const std::vector<sDBLiteKey128>& Keys()
{
    static const std::vector<sDBLiteKey128> keys = [] {
        std::mt19937_64 random(20240601);
        std::vector<sDBLiteKey128> out(kKeys);
        for (sDBLiteKey128& key : out)
            key = {random(), random()};
        return out;
    }();
    return keys;
}

// The same keys in another order, for the lookups.
const std::vector<sDBLiteKey128>& Probes()
{
    static const std::vector<sDBLiteKey128> probes = [] {
        std::vector<sDBLiteKey128> out = Keys();
        std::shuffle(out.begin(), out.end(), std::mt19937_64(7));
        return out;
    }();
    return probes;
}

RowId OffsetOf(std::size_t k)
{
    return 608 + RowId(k) * 112;
}

void BM_Insert_Dbtree(benchmark::State& state)
{
    const auto& keys = Keys();
    for (auto _ : state) {
        auto heap = std::make_unique<TPrivateHeap>();
        auto tree = std::make_unique<DBLiteBTreeIndex>(*heap, 16, true);
        for (std::size_t k = 0; k < keys.size(); ++k)
            tree->Add(keys[k], OffsetOf(k));
        state.PauseTiming();
        tree.reset();
        heap.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kKeys));
}

// A tree of the million keys inserted one by one, packed with full leaves
// (as an opened table's trees are); the heap before and after.
void BM_Pack_Dbtree(benchmark::State& state)
{
    const auto& keys = Keys();
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto heap = std::make_unique<TPrivateHeap>();
        auto tree = std::make_unique<DBLiteBTreeIndex>(*heap, 16, true);
        for (std::size_t k = 0; k < keys.size(); ++k)
            tree->Add(keys[k], OffsetOf(k));
        before = double(heap->Size()) / 1e6;
        state.ResumeTiming();
        tree->Pack();
        state.PauseTiming();
        after = double(heap->Size()) / 1e6;
        tree.reset();
        heap.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kKeys));
    state.counters["heap MB before"] = before;
    state.counters["heap MB after"] = after;
}

// The standard containers beside the tree, filled and probed the same way.
using TStdMap = std::map<sDBLiteKey128, RowId>;
using TUnorderedMap = std::unordered_map<sDBLiteKey128, RowId, sKeyHash>;

template <class Map>
void BM_Insert_Std(benchmark::State& state)
{
    const auto& keys = Keys();
    for (auto _ : state) {
        Map map;
        for (std::size_t k = 0; k < keys.size(); ++k)
            map.emplace(keys[k], OffsetOf(k));
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kKeys));
}

void BM_Lookup_Dbtree(benchmark::State& state)
{
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, 16, true);
    const auto& keys = Keys();
    for (std::size_t k = 0; k < keys.size(); ++k)
        tree.Add(keys[k], OffsetOf(k));
    for (auto _ : state) {
        RowId sum = 0;
        for (const sDBLiteKey128& key : Probes())
            sum += tree.Find(key)->offset;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kKeys));
    state.counters["heap MB"] = double(heap.Size()) / 1e6;
}

template <class Map>
void BM_Lookup_Std(benchmark::State& state)
{
    Map map;
    const auto& keys = Keys();
    for (std::size_t k = 0; k < keys.size(); ++k)
        map.emplace(keys[k], OffsetOf(k));
    for (auto _ : state) {
        RowId sum = 0;
        for (const sDBLiteKey128& key : Probes())
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kKeys));
}

BENCHMARK(BM_Insert_Dbtree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Std<TStdMap>)->Name("BM_Insert_StdMap")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Std<TUnorderedMap>)->Name("BM_Insert_UnorderedMap")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Dbtree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Dbtree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Std<TStdMap>)->Name("BM_Lookup_StdMap")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Std<TUnorderedMap>)->Name("BM_Lookup_UnorderedMap")->Unit(benchmark::kMillisecond);

} // namespace
