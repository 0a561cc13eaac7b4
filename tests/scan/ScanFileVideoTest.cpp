// The video pool's grouping on items whose frame maps are set directly: the
// candidates the key index gives, the order in which groups are joined and
// made, the keys by level and their absence, and the cheap pair test's
// duration ratio at each level; the main thread's event loop while the pool
// files a large batch on its filing thread.

#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/AVTestLib.h"
#include "common/EventWait.h"
#include "common/HashMix.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "decode/AVcodec.h"
#include "media/IdCards.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/RangeFiler.h"
#include "scan/Scan.h"
#include "scan/ScanFileVideo.h"
#include "scan/ScanItem.h"

namespace scantest {
namespace {

class ScanFileVideoTest : public ::testing::Test
{
protected:
    void Make(std::int32_t level, bool speed = true, bool durations = false,
              const sScanServices& services = TestServices())
    {
        groupsMade.clear();
        device.reset();
        pool.reset();
        scan.reset();
        sScanParams params;
        params.SpeedVsAccuracy = speed;
        params.CompareDurationVideo = durations;
        scan = std::make_unique<TScanRecord>(testutil::SimilarVideosCriteria(level), params, services);
        pool = std::make_unique<TScanFileVideo>(scan.get());
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        counter = 0;
    }
    // A two-minute video showing the content of the seed (0: no frame at
    // all): a frame a second, each hash its own. In the test's device pool
    // unless another is given.
    TScanItem* Add(std::uint64_t seed, std::int32_t duration = 120000, TGroopPoolDevice* into = nullptr)
    {
        auto data = std::make_unique<WIN32_FIND_DATAW>();
        data->nFileSizeLow = 1000000;
        const QString name = QStringLiteral("v%1.mp4").arg(counter++);
        std::memcpy(data->cFileName, name.utf16(), std::size_t(name.size()) * 2);
        sFoundFile found;
        found.folder = QStringLiteral("/v");
        found.findData = data.get();
        findData.push_back(std::move(data));
        TScanItem* item = (into != nullptr ? into : device.get())->AddNewItem(found, false);
        auto holder = std::make_unique<TVideoSubHashes>();
        for (std::uint32_t t = 0; seed != 0 && t < 95000; t += 1000)
            holder->SetFrame(0, t, HashMix32(seed * 1000003 + t / 1000), 0, 0);
        item->SetSubHashes(std::move(holder));
        item->EditFacts().duration = duration;
        return item;
    }
    // Files an item in the index under its keys without grouping it.
    void File(TScanItem* item)
    {
        TScanItem::IndexVideoSubHashes(item->SubHashes(), pool->levels[pool->Level()].uiHashMask, pool->KeyMask(),
                                       item->Facts().duration, sDecoderSettings());
        for (std::uint32_t key : *HolderOf<TVideoSubHashes>(item->SubHashes())->keySet)
            pool->AddToKeyIndex(key, item);
        item->SubHashes()->filed = true;
    }
    sNewGroups* Manage(std::int32_t first, std::int32_t last)
    {
        sItemRange range{first, last, &device->items, device.get()};
        sNewGroups* record = pool->ManageItems(range);
        if (record != nullptr)
            groupsMade.emplace_back(record);
        return record;
    }
    sNewGroups* ManageAll() { return Manage(0, std::int32_t(device->items.size()) - 1); }
    static TGroupItems* GroupOf(const TScanItem* item)
    {
        return item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
    }
    bool Filed(const TScanItem* item) const
    {
        const auto& items = pool->keyIndex->Items();
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    std::unique_ptr<TScanRecord> scan;
    std::unique_ptr<TScanFileVideo> pool;
    std::unique_ptr<TGroopPoolDevice> device;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> findData;
    std::vector<std::unique_ptr<sNewGroups>> groupsMade;
    int counter = 0;
};

TEST_F(ScanFileVideoTest, CopiesGroupNewestFirstAndOtherContentStaysApart)
{
    Make(3);
    TScanItem* a = Add(1);
    TScanItem* other = Add(2);
    TScanItem* b = Add(1);
    EXPECT_EQ(Manage(1, 0), nullptr); // first above last
    sNewGroups* record = ManageAll();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->groups.size(), 1u);
    EXPECT_EQ((*record->groups[0])[0], b);
    EXPECT_EQ((*record->groups[0])[1], a);
    EXPECT_EQ(GroupOf(other), nullptr);
    // Only the pair that shares keys was compared.
    EXPECT_EQ(pool->comparisons, 1u);
}

TEST_F(ScanFileVideoTest, GroupedAndKeylessItemsAreNeitherComparedNorFiled)
{
    Make(3);
    TScanItem* a = Add(1);
    TScanItem* b = Add(1);
    TScanItem* empty = Add(0);
    TScanItem* c = Add(3);
    FiledGroup(*pool, a, b);
    EXPECT_EQ(ManageAll(), nullptr);
    EXPECT_EQ(pool->comparisons, 0u);
    EXPECT_EQ(pool->keyIndex->Items(), std::vector<TScanItem*>{c});
    EXPECT_FALSE(Filed(empty));
    // A later copy of a finds nothing: a and b were never filed.
    Add(1);
    EXPECT_EQ(Manage(4, 4), nullptr);
    EXPECT_EQ(pool->comparisons, 0u);
}

TEST_F(ScanFileVideoTest, JoinsTheFirstMatchingGroupOnlyThenFormsOneWithFreeMatches)
{
    // Two groups of the same content filed in order: the newcomer joins the
    // first and is compared with nobody else.
    Make(3);
    TScanItem* x1 = Add(1);
    TScanItem* x2 = Add(1);
    TScanItem* y1 = Add(1);
    TScanItem* y2 = Add(1);
    FiledGroup(*pool, x1, x2);
    FiledGroup(*pool, y1, y2);
    for (TScanItem* item : {x1, x2, y1, y2})
        File(item);
    TScanItem* a = Add(1);
    sNewGroups* record = Manage(4, 4);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->groups.empty());
    EXPECT_EQ(record->updatedItems, std::vector<TScanItem*>{a});
    EXPECT_EQ(GroupOf(a), GroupOf(x1));
    EXPECT_EQ(GroupOf(y1)->Count(), 2);
    EXPECT_EQ(pool->comparisons, 1u);

    // Two free matches U1, U2: one new group A, U1, U2.
    Make(3);
    TScanItem* u1 = Add(1);
    TScanItem* u2 = Add(1);
    File(u1);
    File(u2);
    TScanItem* master = Add(1);
    sNewGroups* made = Manage(2, 2);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->groups.size(), 1u);
    EXPECT_TRUE(made->updatedItems.empty());
    const TGroupItems& group = *made->groups[0];
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group[0], master);
    EXPECT_EQ(group[1], u1);
    EXPECT_EQ(group[2], u2);

    // A newcomer that joins a group brings the free matches as updated items.
    Make(3);
    TScanItem* g1 = Add(1);
    TScanItem* g2 = Add(1);
    TScanItem* loose = Add(1);
    FiledGroup(*pool, g1, g2);
    File(g1);
    File(loose);
    TScanItem* joiner = Add(1);
    sNewGroups* grown = Manage(3, 3);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->updatedItems, (std::vector<TScanItem*>{joiner, loose}));
    EXPECT_EQ(GroupOf(loose), GroupOf(g1));
}

TEST_F(ScanFileVideoTest, WithoutKeysEveryEarlierItemIsACandidate)
{
    for (bool speed : {true, false}) {
        Make(3, speed);
        for (std::uint64_t seed = 1; seed <= 5; ++seed)
            Add(seed);
        EXPECT_EQ(ManageAll(), nullptr);
        // Keys off: 0 + 1 + 2 + 3 + 4 comparisons; on: none share a key.
        EXPECT_EQ(pool->comparisons, speed ? 0u : 10u) << speed;
        EXPECT_EQ(pool->keyIndex->KeyCount(), speed ? 5u * 95u : 1u);
    }
}

TEST_F(ScanFileVideoTest, KeyMasksAndDurationRatiosByLevel)
{
    // Durations that stand exactly at the level's ratio (80 s and 100 s at
    // level 1): the single-precision figures of 0.8, 0.85 and 0.93 lie above
    // the ratio, those of 0.88 and 0.95 below, 0.75 is exact.
    struct sCase
    {
        std::int32_t level;
        std::uint32_t keyMask;
        std::int32_t shorter; // ms, against 100 s
        bool passes;
    };
    const sCase cases[] = {
        {0, 0x00000FFFu, 75000, true}, {1, 0x0000FFFFu, 80000, false}, {2, 0x000FFFFFu, 85000, false},
        {3, 0x00FFFFFFu, 88000, true}, {4, 0x0FFFFFFFu, 93000, false}, {5, 0x0FFFFFFFu, 95000, true},
    };
    for (const sCase& c : cases) {
        Make(c.level, true, true);
        EXPECT_EQ(pool->KeyMask(), c.keyMask) << c.level;
        TScanItem* a = Add(1, c.shorter);
        TScanItem* b = Add(1, 100000);
        // A copy: the pool made next, without durations, replaces this one.
        const sSensibilityVideo level = pool->levels[c.level];
        EXPECT_EQ(pool->TestVideoPair(a, b, level.fSizeRatioMin, level.fDurationRatioMin), c.passes) << c.level;
        EXPECT_EQ(pool->TestVideoPair(b, a, level.fSizeRatioMin, level.fDurationRatioMin), c.passes) << c.level;
        // One millisecond more passes at every level.
        EXPECT_TRUE(pool->TestVideoPair(Add(1, c.shorter + 1), b, level.fSizeRatioMin, level.fDurationRatioMin))
            << c.level;
        // Without the parameter durations are not compared.
        Make(c.level, true, false);
        EXPECT_TRUE(pool->TestVideoPair(Add(1, 80000), Add(1, 100000), level.fSizeRatioMin, level.fDurationRatioMin));
    }
    // Durations unknown on both sides pass; on one side they fail.
    Make(3, true, true);
    EXPECT_TRUE(pool->TestVideoPair(Add(1, 0), Add(1, 0), 0.0f, 0.88f));
    EXPECT_FALSE(pool->TestVideoPair(Add(1, 0), Add(1, 1000), 0.0f, 0.88f));
}

// The frame-time plan the pool gives each video follows the decoders'
// settings the search was handed, not the defaults; so do the decoders the
// search equips, with its codec catalogue.
TEST_F(ScanFileVideoTest, PlansAndDecodersFollowTheSearchsDecoderSettings)
{
    sScanServices services = TestServices();
    services.settings.Decoder.S0ND = 10000;
    services.settings.Decoder.SPKF = 500;
    const TIdCardsCodec codecs;
    services.codecCards = &codecs;
    Make(3, true, false, services);
    TScanItem* a = Add(1, 60000);
    ManageAll();
    const TVideoSubHashes* video = HolderOf<TVideoSubHashes>(a->SubHashes());
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->plan, nullptr);
    EXPECT_EQ(video->plan->Segments[0].StartMs, 30000);
    EXPECT_EQ(video->plan->Segments[0].LengthMs, 10000);
    EXPECT_EQ(video->plan->Segments[0].StepMs, 500);

    ASSERT_TRUE(testutil::EnsureAVLoaded());
    TAVcodec decoder(true, nullptr, nullptr);
    scan->HandToDecoder(&decoder);
    EXPECT_EQ(decoder.Settings.S0ND, 10000);
    EXPECT_EQ(decoder.Settings.SPKF, 500);
    EXPECT_EQ(decoder.CodecCards, &codecs);
}

TEST_F(ScanFileVideoTest, TheIndexFilesEachItemOnceUnderAKeyInFilingOrder)
{
    Make(3);
    TScanItem* a = Add(1);
    TScanItem* b = Add(2);
    TScanItem* c = Add(3);
    EXPECT_EQ(pool->AddToKeyIndex(7, a), 1);
    EXPECT_EQ(pool->AddToKeyIndex(7, a), 0);
    EXPECT_EQ(pool->AddToKeyIndex(7, b), 1);
    EXPECT_EQ(pool->AddToKeyIndex(9, b), 1);
    a->SubHashes()->filed = true;
    b->SubHashes()->filed = true;
    EXPECT_EQ(pool->AddToKeyIndex(7, c), 1);
    // Items of earlier turns are refused under a key they are filed under.
    EXPECT_EQ(pool->AddToKeyIndex(7, a), 0);
    EXPECT_EQ(pool->AddToKeyIndex(9, a), 1);
    std::vector<TScanItem*> under7;
    pool->keyIndex->ForEach(7, [&](TScanItem* item, std::uint32_t) { under7.push_back(item); });
    EXPECT_EQ(under7, (std::vector<TScanItem*>{a, b, c}));
    std::vector<TScanItem*> under9;
    pool->keyIndex->ForEach(9, [&](TScanItem* item, std::uint32_t) { under9.push_back(item); });
    EXPECT_EQ(under9, (std::vector<TScanItem*>{b, a}));
    // The index grows past its first slots and finds every key again.
    for (std::uint32_t key = 100; key < 20100; ++key)
        ASSERT_EQ(pool->AddToKeyIndex(key * 2654435761u, c), 1);
    for (std::uint32_t key = 100; key < 20100; ++key) {
        int found = 0;
        pool->keyIndex->ForEach(key * 2654435761u, [&](TScanItem* item, std::uint32_t) { found += item == c; });
        ASSERT_EQ(found, 1) << key;
    }
    EXPECT_EQ(pool->keyIndex->KeyCount(), 20002u);
}

// Every video compared with every earlier one in a single range, filed on
// the pool's filing thread: zero-timers set on the main thread meanwhile
// fire at once, one after another, for as long as the filing lasts.
TEST_F(ScanFileVideoTest, TheMainThreadAnswersWhileThePoolFilesALargeBatch)
{
    Make(3, false);
    TGroopPoolDevice* videos = pool->AddDevicePool(QStringLiteral("d"), 1, false);
    constexpr std::int32_t kVideos = 100;
    for (std::int32_t i = 0; i < kVideos; ++i)
        Add(std::uint64_t(i % (kVideos / 2) + 1), 120000, videos);
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        pool->status = eSStatus::Run;
    }
    const auto filing = [&] {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        return pool->status == eSStatus::Run;
    };
    TRangeFiler filer(*pool);
    filer.Start();
    filer.Finished(sItemRange{0, kVideos - 1, &videos->items, videos}, true);
    filer.WorkersEnded();
    int rounds = 0;
    int late = 0;
    while (filing()) {
        QElapsedTimer clock;
        clock.start();
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        while (!fired)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++rounds;
        late += clock.elapsed() > 50 ? 1 : 0;
    }
    // Had the main thread filed the range, no timer would have fired before
    // the filing's end.
    EXPECT_GE(rounds, 20);
    EXPECT_LE(late * 20, rounds) << late << " of " << rounds << " zero-timers fired after 50 ms";
    // The filing was whole: every pair compared once (no group is joined),
    // each copy made a group with its original once the main thread came to
    // it.
    EXPECT_EQ(pool->comparisons, std::uint64_t(kVideos) * (kVideos - 1) / 2);
    EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return pool->foundGroups->Count() == kVideos / 2; }, 20000))
        << pool->foundGroups->Count();
}

} // namespace
} // namespace scantest
