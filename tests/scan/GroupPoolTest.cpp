#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "common/PoolFixture.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/GroupItems.h"

namespace scantest {
namespace {

TEST(GroupPoolStatus, Texts)
{
    const char* texts[] = {"WaitingRun", "Run", "Pausing", "Pause", "Aborting", "Aboarted", "Ending", "Ended"};
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(GroupPoolStatusText(s), QString::fromLatin1(texts[s]));
    EXPECT_EQ(GroupPoolStatusText(8), QStringLiteral("Unexpected case"));
    EXPECT_EQ(GroupPoolStatusText(-1), QStringLiteral("Unexpected case"));
}

// The sizes of the ranges a single worker gets from one device pool.
std::vector<int> RangeSizes(TGroupPool& pool)
{
    std::vector<int> sizes;
    sItemRange range;
    for (;;) {
        pool.GetNextMediaBatch(range);
        if (range.items == nullptr)
            return sizes;
        sizes.push_back(range.last - range.first + 1);
    }
}

TEST_F(PoolTest, MediaRangeItemCapsByKind)
{
    for (auto [kind, expected] : {std::pair{1, 19}, std::pair{3, 14}, std::pair{2, 1}}) {
        MakePool(kind);
        TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
        for (int i = 0; i < 100; ++i)
            Add(d, 10);
        EXPECT_EQ(RangeSizes(*pool).front(), expected) << "kind " << kind;
        EXPECT_EQ(d->done, 100);
        EXPECT_EQ(d->working, 0);
    }
}

TEST_F(PoolTest, MediaRangeFollowsRemainingPerThread)
{
    // (remaining / limit) 2 gives one item, 3 gives two.
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    Add(d, 10);
    Add(d, 10);
    EXPECT_EQ(RangeSizes(*pool), (std::vector<int>{1, 1}));
    MakePool(1);
    d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    for (int i = 0; i < 3; ++i)
        Add(d, 10);
    EXPECT_EQ(RangeSizes(*pool), (std::vector<int>{2, 1}));
}

TEST_F(PoolTest, MediaRangeByteCaps)
{
    struct Case
    {
        int kind;
        std::vector<std::uint64_t> sizes;
        std::vector<int> ranges;
    };
    const Case cases[] = {
        {1, {60000000, 39999999, 1, 5}, {2, 1, 1}},          // the sum stays below 100,000,000
        {1, {60000000, 40000000, 1, 5}, {1, 2, 1}},          // reaching the cap refuses the item
        {1, {300000000, 1, 1, 1, 1, 1}, {1, 4, 1}},          // an oversized first item: a range of one
        {3, {40000000, 40000000, 1, 1, 1, 1}, {1, 4, 1}},    // audio: 80,000,000
        {2, {600000000, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        MakePool(c.kind);
        TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
        for (std::uint64_t s : c.sizes)
            Add(d, s);
        EXPECT_EQ(RangeSizes(*pool), c.ranges) << "kind " << c.kind << " first " << c.sizes[0];
    }
}

TEST_F(PoolTest, LastRangeExhaustsAndReleasesItsWorker)
{
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 2, false);
    for (int i = 0; i < 3; ++i)
        Add(d, 10);
    sItemRange range;
    pool->GetNextMediaBatch(range);
    ASSERT_EQ(range.devicePool, d);
    EXPECT_EQ(range.last, 0); // 3 / 2 = 1 item
    pool->GetNextMediaBatch(range);
    EXPECT_EQ(range.first, 1);
    EXPECT_EQ(range.last, 1);
    EXPECT_EQ(d->state, 0);
    pool->GetNextMediaBatch(range);
    EXPECT_EQ(range.first, 2);
    EXPECT_EQ(d->state, 2);
    EXPECT_EQ(d->working, 1);
    pool->GetNextMediaBatch(range);
    EXPECT_EQ(range.items, nullptr);
    EXPECT_EQ(range.devicePool, nullptr);
    EXPECT_EQ(d->working, 0);
    EXPECT_EQ(d->done, 3);
}

TEST_F(PoolTest, FullDevicePoolSendsWorkerToTheLeastLoadedOther)
{
    TGroopPoolDevice* a = pool->AddDevicePool(QStringLiteral("0-/a"), 1, false);
    TGroopPoolDevice* b = pool->AddDevicePool(QStringLiteral("1-/b"), 4, false);
    TGroopPoolDevice* c = pool->AddDevicePool(QStringLiteral("2-/c"), 4, true);
    for (TGroopPoolDevice* d : {a, b, c})
        for (int i = 0; i < 40; ++i)
            Add(d, 10);
    sItemRange first, second, third;
    pool->GetNextMediaBatch(first);
    EXPECT_EQ(first.devicePool, a);
    // a is full; b and c carry load 0, the first in list order wins.
    pool->GetNextMediaBatch(second);
    EXPECT_EQ(second.devicePool, b);
    pool->GetNextMediaBatch(third);
    EXPECT_EQ(third.devicePool, c);
    // A full device pool refuses a new worker although items remain.
    sItemRange direct;
    EXPECT_FALSE(a->NextMediaRange(direct));
    EXPECT_EQ(a->working, 1);
}

TEST_F(PoolTest, ThreadLimitIsAtLeastOne)
{
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 0, false);
    EXPECT_EQ(d->threadLimit, 1);
    for (int i = 0; i < 5; ++i)
        Add(d, 10);
    EXPECT_EQ(RangeSizes(*pool), (std::vector<int>{4, 1}));
}

TEST_F(PoolTest, WorkersTakeEveryItemOnce)
{
    TGroopPoolDevice* a = pool->AddDevicePool(QStringLiteral("0-/a"), 3, false);
    TGroopPoolDevice* b = pool->AddDevicePool(QStringLiteral("1-/b"), 2, false);
    for (int i = 0; i < 500; ++i)
        Add(i % 3 == 0 ? b : a, std::uint64_t(1 + i * 997 % 9000000));
    std::mutex m;
    std::multiset<const TScanItem*> seen;
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            sItemRange range;
            for (pool->GetNextMediaBatch(range); range.items != nullptr; pool->GetNextMediaBatch(range)) {
                std::lock_guard<std::mutex> guard(m);
                for (int i = range.first; i <= range.last; ++i)
                    seen.insert((*range.items)[std::size_t(i)].get());
            }
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(seen.size(), 500u);
    EXPECT_EQ(std::set<const TScanItem*>(seen.begin(), seen.end()).size(), 500u);
    EXPECT_EQ(a->done + b->done, 500);
    EXPECT_EQ(a->working + b->working, 0);
}

TEST_F(PoolTest, ContentRunsPassOverSingles)
{
    MakePool(0);
    UseKeys();
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    for (char k : {'A', 'A', 'B', 'C', 'C', 'C'})
        Add(d, 10, k);
    sItemRuns runs;
    ASSERT_TRUE(pool->GetNextContentBatch(runs));
    EXPECT_EQ(runs.runs, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {3, 5}}));
    EXPECT_EQ(runs.count, 6);
    EXPECT_EQ(d->state, 2);
    EXPECT_FALSE(pool->GetNextContentBatch(runs));
    EXPECT_EQ(d->done, 6);
    EXPECT_EQ(d->working, 0);

    MakePool(0);
    UseKeys();
    d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    Add(d, 10);
    sItemRuns one;
    ASSERT_TRUE(pool->GetNextContentBatch(one));
    EXPECT_TRUE(one.runs.empty());
    EXPECT_EQ(d->state, 2);
}

TEST_F(PoolTest, ContentBatchLimitBySizeClass)
{
    sCriteria criteria;
    criteria.bCompareContentWithSameCRC2 = true;
    for (auto [size, limit] : {std::pair<std::uint64_t, int>{1024, 150}, {1025, 100}, {1048576, 100},
                               {1048577, 50}, {10485761, 10}, {104857601, 2}}) {
        MakePool(0, criteria);
        UseKeys();
        TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
        for (int i = 0; i < limit + 6; ++i)
            Add(d, size, char(i / 2));
        sItemRuns runs;
        ASSERT_TRUE(pool->GetNextContentBatch(runs));
        EXPECT_EQ(int(runs.runs.size()), limit / 2) << size;
        EXPECT_EQ(runs.runs.back().second, limit - 1) << size;
        EXPECT_EQ(d->lastIndex, limit - 1);
    }
    // A run that starts below the limit is taken whole: 2 MiB files, limit 50.
    MakePool(0, criteria);
    UseKeys();
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    for (int i = 0; i < 80; ++i)
        Add(d, 2097152, i < 30 ? 'A' : i < 70 ? 'B' : 'C');
    sItemRuns runs;
    ASSERT_TRUE(pool->GetNextContentBatch(runs));
    EXPECT_EQ(runs.runs, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 29}, {30, 69}}));
    EXPECT_EQ(runs.count, 70);
    ASSERT_TRUE(pool->GetNextContentBatch(runs));
    EXPECT_EQ(runs.runs, (std::vector<std::pair<std::int32_t, std::int32_t>>{{70, 79}}));
    EXPECT_EQ(d->state, 2);
}

TEST_F(PoolTest, MergeKeepsSmallestLimitInDescendingStableOrder)
{
    sCriteria criteria;
    criteria.FileSize.Value = 0; // a size criterion gives the pool a sort key
    MakePool(0, criteria);
    if (pool->sortKey == 0)
        pool->sortKey = 1;
    UseKeys();
    TGroopPoolDevice* four = pool->AddDevicePool(QStringLiteral("0-/a"), 4, false);
    TGroopPoolDevice* two = pool->AddDevicePool(QStringLiteral("1-/b"), 2, false);
    TScanItem* a1 = Add(four, 1, 'A');
    TScanItem* c1 = Add(four, 1, 'C');
    TScanItem* b1 = Add(two, 1, 'B');
    TScanItem* a2 = Add(two, 1, 'A');
    TScanItem* c2 = Add(four, 1, 'C');
    pool->MergeDevicePools();
    EXPECT_TRUE(four->items.empty());
    ASSERT_EQ(two->items.size(), 5u);
    std::vector<const TScanItem*> order;
    for (const auto& item : two->items) {
        order.push_back(item.get());
        EXPECT_EQ(item->devicePool, two);
    }
    EXPECT_EQ(order, (std::vector<const TScanItem*>{c1, c2, b1, a2, a1}));
}

// Sorted by size through the program's own comparer, the merged list takes
// each item's size once: the order is the comparer's stable one, largest
// first, equal sizes in their merged order, a link by its target's size.
TEST_F(PoolTest, MergeBySizeGivesTheComparersStableOrder)
{
    struct sCase
    {
        const char* what;
        std::vector<std::uint64_t> four; // sizes on the device of 4 workers
        std::vector<std::uint64_t> two;  // and on the one of 2
        std::vector<int> links;          // merged positions made links to a file of 500 bytes
    };
    const sCase cases[] = {
        {"distinct sizes", {5, 90, 1}, {70, 3}, {}},
        {"ties across the devices", {7, 7, 2, 7}, {2, 7, 7}, {}},
        {"all of one size", {4, 4, 4}, {4, 4}, {}},
        {"sizes beyond 32 bits", {1ull << 40, 1, (1ull << 40) + 1}, {1ull << 40}, {}},
        {"links by their targets", {600, 10, 500}, {400, 10}, {1, 4}},
        {"empty device", {}, {3, 9, 3}, {}},
    };
    for (const sCase& c : cases) {
        sCriteria criteria;
        criteria.FileSize.Value = 0;
        MakePool(0, criteria);
        pool->sortKey = 1;
        TGroopPoolDevice* four = pool->AddDevicePool(QStringLiteral("0-/a"), 4, false);
        TGroopPoolDevice* two = pool->AddDevicePool(QStringLiteral("1-/b"), 2, false);
        std::vector<TScanItem*> merged; // the order before the sort: the kept device's, then the other's
        for (std::uint64_t size : c.two)
            merged.push_back(Add(two, size));
        for (std::uint64_t size : c.four)
            merged.push_back(Add(four, size));
        for (int at : c.links) {
            auto link = std::make_unique<sItemLink>();
            link->targetSize = 500;
            merged[std::size_t(at)]->SetLink(std::move(link));
        }
        std::vector<TScanItem*> expected = merged;
        std::stable_sort(expected.begin(), expected.end(), [](const TScanItem* a, const TScanItem* b) {
            return TScanItem::CompareSortKey(b, a) < 0;
        });
        pool->MergeDevicePools();
        std::vector<TScanItem*> order;
        for (const auto& item : two->items)
            order.push_back(item.get());
        EXPECT_TRUE(four->items.empty()) << c.what;
        EXPECT_EQ(order, expected) << c.what;
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_GE(order[i - 1]->ContentSize(), order[i]->ContentSize()) << c.what;
    }
}

TEST_F(PoolTest, RunEnd)
{
    pool->status = eSStatus::Run;
    pool->OnGroupPoolTerminated();
    EXPECT_EQ(pool->status, eSStatus::Ended);
    pool->status = eSStatus::Aborting;
    pool->OnGroupPoolTerminated();
    EXPECT_EQ(pool->status, eSStatus::Aboarted);
    EXPECT_TRUE(sink.Of(QStringLiteral("OnGroupPoolTerminated")).empty());
    pool->status = eSStatus::Pause;
    pool->OnGroupPoolTerminated();
    EXPECT_EQ(pool->status, eSStatus::Pause);
    const auto logged = sink.Of(QStringLiteral("OnGroupPoolTerminated"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], QStringLiteral("OnGroupPoolTerminated|Unexpected case|4|eGroupPoolSStatus=3"));
    EXPECT_EQ(Told(), (std::vector<std::int32_t>{7, 7, 7}));
}

TEST_F(PoolTest, RunEndListsUnmatchedItemsInMode2)
{
    sCriteria criteria;
    criteria.Mode = 2;
    sScanParams params;
    params.DisplayGroupsWith1Item = true;
    MakePool(1, criteria, params);
    auto page = std::make_unique<FakePage>();
    FakePage* handed = page.get();
    scan->BuildPage(std::move(page));
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    TScanItem* x = Add(d, 1);
    TScanItem* y = Add(d, 2);
    Add(d, 3);
    pool->NewGroup(x, y);
    pool->status = eSStatus::Run;
    pool->OnGroupPoolTerminated();
    // Counted by the search at once, handed to its windows at the next turn.
    EXPECT_EQ(scan->Counts().GroupCount, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(handed->added, (std::vector<std::pair<std::size_t, bool>>{{1, true}}));
    EXPECT_EQ(pool->foundGroups->Count(), 2);
    EXPECT_EQ(Told(), (std::vector<std::int32_t>{7}));
    // The results stay after a run.
    EXPECT_EQ(d->items.size(), 3u);
}

TEST_F(PoolTest, UnmatchedItemsOfAWorkerRunEndAreMadeOnTheMainThread)
{
    sCriteria criteria;
    criteria.Mode = 2;
    sScanParams params;
    params.DisplayGroupsWith1Item = true;
    MakePool(1, criteria, params);
    auto page = std::make_unique<FakePage>();
    FakePage* handed = page.get();
    scan->BuildPage(std::move(page));
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    Add(d, 1);
    pool->status = eSStatus::Run;
    std::thread worker([&] {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        pool->OnGroupPoolTerminated();
    });
    worker.join();
    EXPECT_TRUE(handed->added.empty());
    EXPECT_EQ(scan->Counts().GroupCount, 0);
    EXPECT_EQ(Told(), (std::vector<std::int32_t>{7}));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(scan->Counts().GroupCount, 1);
    EXPECT_EQ(handed->added, (std::vector<std::pair<std::size_t, bool>>{{1, true}}));
    EXPECT_EQ(pool->foundGroups->Count(), 1);

    // Queued work of a pool that is gone does nothing.
    MakePool(1, criteria, params);
    d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    Add(d, 1);
    pool->status = eSStatus::Run;
    std::thread again([&] { pool->OnGroupPoolTerminated(); });
    again.join();
    pool.reset();
    QCoreApplication::processEvents();
}

TEST_F(PoolTest, FilesCount)
{
    MakePool(0);
    TGroopPoolDevice* d = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    Add(d, 1);
    Add(d, 1);
    Add(d, 1);
    EXPECT_EQ(pool->GetFilesCount(), 3);
    Add(d, 1);
    EXPECT_EQ(pool->GetFilesCount(), 3);
}

TEST_F(PoolTest, ThreadCountsArePosted)
{
    // The search hands them to its windows.
    int a = 0, b = 0;
    pool->workers = {&a, &b};
    pool->pausedWorkers = 1;
    pool->PostThreadCounts();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(observer.Of("pausing"), std::vector<std::string>{"pausing 2/1"});
    EXPECT_EQ(pool->GetThreadCount(), 2);
    pool->SetPaused();
    EXPECT_EQ(pool->status, eSStatus::Pause);
    EXPECT_EQ(Told(), (std::vector<std::int32_t>{3}));
}

} // namespace
} // namespace scantest
