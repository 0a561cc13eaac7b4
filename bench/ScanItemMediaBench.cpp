// The media data of scan items:
// - the final pair tests per pair (IsSimilarImage with rotations and
//   negatives on, IsSimilarAudio) on pairs that fail, so every step runs,
//   beside the same XOR bit counts in a plain loop over packed words; the
//   counter allocs/pair counts allocations in the timed loop;
// - sub-hash rows saved and loaded by 8 threads (10 image, 24 audio and 200
//   video rows a file) beside as many TF rows inserted and found by key in
//   the same run: ns/row of each;
// - the bytes a holder takes, as a search of 100,000 items holds them:
//   image (10 and 5 sub-hashes), audio, and a video of 200 frames indexed.

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchDatabase.h"
#include "common/AllocationCount.h"
#include "dblite/DBLite.h"
#include "fingerprint/BitCount.h"
#include "scan/GroupPool.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kPairs = 4096;

std::uint64_t Mix(std::uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// A record search without a cache, its pool of the kind and items of
// random sub-hashes.
struct sBenchItems
{
    explicit sBenchItems(std::int32_t kind)
    {
        sCriteria criteria;
        criteria.CalculateConstants();
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        scan = std::make_unique<TScanRecord>(criteria, sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), kind);
        device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        found.folder = QStringLiteral("/bench");
        found.findData = &data;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 2 * kPairs; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            std::memset(data.cFileName, 0, sizeof data.cFileName);
            std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
            auto item = std::make_unique<TScanItem>(found, device, pool.get(), false);
            if (kind == 1) {
                auto holder = std::make_unique<TImageSubHashes>();
                holder->count = 10;
                holder->values = std::make_unique<std::uint64_t[]>(10);
                for (int k = 0; k < 10; ++k)
                    holder->values[std::size_t(k)] = Mix(state);
                item->SetSubHashes(std::move(holder));
            } else {
                auto holder = std::make_unique<TAudioSubHashes>();
                holder->words = std::make_unique<std::uint32_t[]>(24);
                for (int k = 0; k < 24; ++k)
                    holder->words[std::size_t(k)] = std::uint32_t(Mix(state));
                item->SetSubHashes(std::move(holder));
            }
            items.push_back(std::move(item));
        }
    }
    std::unique_ptr<TScanRecord> scan;
    std::unique_ptr<TGroupPool> pool;
    TGroopPoolDevice* device = nullptr;
    WIN32_FIND_DATAW data{};
    sFoundFile found;
    std::vector<std::unique_ptr<TScanItem>> items;
};

const sImageTestLimits kLimits{12, 8, 24, 4, 10, 5};

void BM_IsSimilarImage(benchmark::State& state)
{
    sBenchItems bench(1);
    std::int64_t similar = 0;
    benchalloc::Start();
    for (auto _ : state)
        for (int i = 0; i < kPairs; ++i)
            similar += TScanItem::IsSimilarImage(bench.items[std::size_t(2 * i)].get(),
                                                 bench.items[std::size_t(2 * i + 1)].get(), kLimits, true, true, 3);
    benchalloc::Stop();
    benchmark::DoNotOptimize(similar);
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["allocs/pair"] = double(benchalloc::Counted().Calls) / double(state.iterations() * kPairs);
}
BENCHMARK(BM_IsSimilarImage);

// The floor: the bit counts the image test makes (the plain comparison's
// DCT, wavelet and histogram distances, five variants, the negative) over
// packed words.
void BM_ImageFloor(benchmark::State& state)
{
    std::vector<std::uint64_t> words(std::size_t(20 * kPairs));
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (auto& w : words)
        w = Mix(seed);
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const std::uint64_t* a = &words[std::size_t(20 * i)];
            const std::uint64_t* b = a + 10;
            std::uint32_t d = 0;
            for (int k = 0; k < 5; ++k) {
                const std::uint64_t x = a[k] ^ b[k];
                d += BitCount32(std::uint32_t(x)) + BitCount32(std::uint32_t(x >> 32));
            }
            for (int k = 5; k < 10; ++k) {
                const std::uint64_t x = a[3] ^ b[k];
                d += BitCount32(std::uint32_t(x)) + BitCount32(std::uint32_t(x >> 32)) <= 5;
            }
            for (int k = 3; k < 5; ++k) {
                const std::uint64_t x = a[k] ^ b[k];
                d += BitCount32(std::uint32_t(x)) + BitCount32(std::uint32_t(x >> 32));
            }
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ImageFloor);

void BM_IsSimilarAudio(benchmark::State& state)
{
    sBenchItems bench(3);
    std::int64_t similar = 0;
    benchalloc::Start();
    for (auto _ : state)
        for (int i = 0; i < kPairs; ++i)
            similar += TScanItem::IsSimilarAudio(bench.items[std::size_t(2 * i)].get(),
                                                 bench.items[std::size_t(2 * i + 1)].get(), 3, 8);
    benchalloc::Stop();
    benchmark::DoNotOptimize(similar);
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["allocs/pair"] = double(benchalloc::Counted().Calls) / double(state.iterations() * kPairs);
}
BENCHMARK(BM_IsSimilarAudio);

// The floor: the 72 word pairs of the 8 windows, counted whole.
void BM_AudioFloor(benchmark::State& state)
{
    std::vector<std::uint32_t> words(std::size_t(48 * kPairs));
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (auto& w : words)
        w = std::uint32_t(Mix(seed));
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const std::uint32_t* a = &words[std::size_t(48 * i)];
            const std::uint32_t* b = a + 24;
            std::int32_t failed = 0;
            for (int w = 0; w < 8; ++w) {
                bool matched = false;
                for (int x = 0; x < 3; ++x)
                    for (int y = 0; y < 3; ++y)
                        matched |= BitCount32(a[3 * w + x] ^ b[3 * w + y]) <= 3;
                failed += !matched;
            }
            sum += failed;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_AudioFloor);

// --- Rows by 8 threads ----------------------------------------------------------------

constexpr int kThreads = 8;
constexpr int kFilesPerThread = 200;
constexpr int kVideoFrames = 200;
constexpr int kRowsPerFile = 10 + 24 + kVideoFrames;

template <typename Work>
double RunThreads(TDBLiteDesc& db, Work work)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            db.RegisterThread(0);
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            work(t);
            db.UnregisterThread(0);
        });
    while (ready.load() < kThreads)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& thread : threads)
        thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SubHashRowsBy8Threads(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        std::unique_ptr<TDBLiteDesc> db = OpenBenchDatabase(folder.path());
        const double rows = double(kThreads) * kFilesPerThread * kRowsPerFile;
        // Save, then load, each file's 10 + 24 + 200 rows.
        const double subHashes = RunThreads(*db, [&](int t) {
            TImageSubHashes image;
            image.count = 10;
            image.values = std::make_unique<std::uint64_t[]>(10);
            TAudioSubHashes audio;
            audio.words = std::make_unique<std::uint32_t[]>(24);
            TVideoSubHashes video;
            for (int k = 0; k < kVideoFrames; ++k)
                video.SetFrame(k & 1, std::uint32_t(k * 500), std::uint32_t(k * 2654435761u), 1, 0);
            for (int f = 0; f < kFilesPerThread; ++f) {
                const std::int32_t id = t * kFilesPerThread + f + 1;
                SaveSubHash(*db->TISH, image, id, nullptr);
                SaveSubHash(*db->TASH, audio, id);
                SaveSubHash(*db->TVSH, video, id);
            }
            for (int f = 0; f < kFilesPerThread; ++f) {
                const std::int32_t id = t * kFilesPerThread + f + 1;
                TImageSubHashes i;
                TAudioSubHashes a;
                TVideoSubHashes v;
                benchmark::DoNotOptimize(LoadSubHash(*db->TISH, i, id, 10, nullptr));
                benchmark::DoNotOptimize(LoadSubHash(*db->TASH, a, id, nullptr));
                benchmark::DoNotOptimize(LoadSubHash(*db->TVSH, v, id, kVideoFrames));
            }
        });
        // As many TF rows, inserted, then found by key.
        const double fileRows = RunThreads(*db, [&](int t) {
            const int count = kFilesPerThread * kRowsPerFile;
            sTFRow row;
            for (int r = 0; r < count; ++r) {
                row.keyLo = std::uint64_t(t + 1) << 40 | std::uint64_t(r);
                row.keyHi = 0x5151;
                TDBLiteWriteGuard writer(*db->TF);
                db->TF->InsertRow(&row, 0, false);
            }
            for (int r = 0; r < count; ++r) {
                row.keyLo = std::uint64_t(t + 1) << 40 | std::uint64_t(r);
                std::shared_lock<TSrwLock> reader(db->TF->RowLock());
                benchmark::DoNotOptimize(db->TF->FindRow128(0, sDBLiteKey128::FromBytes(&row.keyLo)));
            }
        });
        state.SetIterationTime(subHashes);
        state.counters["subhash_ns/row"] = subHashes * 1e9 / rows;
        state.counters["tf_ns/row"] = fileRows * 1e9 / rows;
        state.counters["ratio"] = subHashes / fileRows;
    }
}
BENCHMARK(BM_SubHashRowsBy8Threads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Holder bytes ------------------------------------------------------------------------

void BM_HolderBytes(benchmark::State& state)
{
    constexpr int kItems = 100000;
    std::size_t imageBytes = 0;
    std::size_t image5Bytes = 0;
    std::size_t videoBytes = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TItemSubHashes>> holders;
        holders.reserve(kItems);
        benchalloc::Start();
        for (int i = 0; i < kItems; ++i) {
            auto image = std::make_unique<TImageSubHashes>();
            image->count = 10;
            image->values = std::make_unique<std::uint64_t[]>(10);
            holders.push_back(std::move(image));
        }
        benchalloc::Stop();
        imageBytes = benchalloc::Counted().Bytes / kItems;
        benchalloc::Start();
        for (auto& holder : holders)
            TScanItem::ShrinkImageSubHash(holder.get());
        benchalloc::Stop();
        image5Bytes = sizeof(TImageSubHashes) + benchalloc::Counted().Bytes / kItems;
        // A video of 200 frames, loaded and indexed as the video pool does.
        TVideoSubHashes video;
        for (int k = 0; k < kVideoFrames; ++k)
            video.SetFrame(k < 150 ? 0 : 1, std::uint32_t(k * 500), std::uint32_t(k) * 2654435761u, k % 7 == 0, 0);
        for (auto& map : video.frames)
            map.shrink_to_fit();
        TScanItem::IndexVideoSubHashes(&video, 0xFFFFF000u, 0xFFFF0000u, 100000, sDecoderSettings());
        videoBytes = video.MemoryBytes();
    }
    state.counters["image10_B"] = double(imageBytes);
    state.counters["image5_B"] = double(image5Bytes);
    state.counters["audio_B"] = double(sizeof(TAudioSubHashes) + 24 * sizeof(std::uint32_t));
    state.counters["video200_B"] = double(videoBytes);
    state.counters["video_B/frame"] = double(videoBytes) / kVideoFrames;
    state.counters["video_data_B/frame"] = double(sizeof(sVideoFrame) + sizeof(sVideoKeyIndexEntry) + 4);
}
BENCHMARK(BM_HolderBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
