// The audio pool's grouping on items whose fingerprints are set directly:
// the level table and its ratios, the candidate keys by level and mask, the
// order in which groups are joined and made, and the index.

#include <array>
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanFileAudio.h"
#include "scan/ScanItem.h"
#include "scan/SubHashIndex.h"

namespace scantest {
namespace {

using TWords = std::array<std::uint32_t, 24>;

// 24 random words of the seed: two seeds give words some 16 bits apart.
TWords Random(std::uint32_t seed)
{
    std::mt19937 random(seed);
    TWords w;
    for (auto& word : w)
        word = random();
    return w;
}

// The words with the bits of flip changed in each.
TWords Flipped(TWords w, std::uint32_t flip)
{
    for (auto& word : w)
        word ^= flip;
    return w;
}

class ScanFileAudioTest : public ::testing::Test
{
protected:
    void Make(std::int32_t level, bool speed = true, bool durations = false)
    {
        groupsMade.clear();
        device.reset();
        pool.reset();
        scan.reset();
        sScanParams params;
        params.SpeedVsAccuracy = speed;
        params.CompareDurationAudio = durations;
        scan = std::make_unique<TScanRecord>(testutil::SimilarAudioCriteria(level), params, TestServices());
        pool = std::make_unique<TScanFileAudio>(scan.get());
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        counter = 0;
    }
    // An item of the size and audible duration; without words, no
    // fingerprint.
    TScanItem* Add(const TWords* words, std::uint32_t size = 1000, std::int32_t audibleMs = 30000)
    {
        auto data = std::make_unique<WIN32_FIND_DATAW>();
        data->nFileSizeLow = size;
        const QString name = QStringLiteral("a%1.mp3").arg(counter++);
        std::memcpy(data->cFileName, name.utf16(), std::size_t(name.size()) * 2);
        sFoundFile found;
        found.folder = QStringLiteral("/m");
        found.findData = data.get();
        findData.push_back(std::move(data));
        TScanItem* item = device->AddNewItem(found, false);
        auto holder = std::make_unique<TAudioSubHashes>();
        if (words != nullptr) {
            holder->words = std::make_unique<std::uint32_t[]>(24);
            std::copy(words->begin(), words->end(), holder->words.get());
        }
        item->SetSubHashes(std::move(holder));
        item->EditFacts().audibleDuration = audibleMs;
        return item;
    }
    TScanItem* Add(const TWords& words) { return Add(&words); }
    sNewGroups* Manage(std::int32_t first, std::int32_t last)
    {
        sItemRange range{first, last, &device->items, device.get()};
        sNewGroups* record = pool->ManageItems(range);
        if (record != nullptr)
            groupsMade.emplace_back(record);
        return record;
    }
    sNewGroups* ManageAll() { return Manage(0, std::int32_t(device->items.size()) - 1); }
    sNewGroups* ManageLast()
    {
        const std::int32_t last = std::int32_t(device->items.size()) - 1;
        return Manage(last, last);
    }
    static TGroupItems* GroupOf(const TScanItem* item)
    {
        return item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
    }

    std::unique_ptr<TScanRecord> scan;
    std::unique_ptr<TScanFileAudio> pool;
    std::unique_ptr<TGroopPoolDevice> device;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> findData;
    std::vector<std::unique_ptr<sNewGroups>> groupsMade;
    int counter = 0;
};

TEST_F(ScanFileAudioTest, LevelTableAndItsSinglePrecisionRatios)
{
    struct sRow
    {
        float size;
        std::int32_t keyWords;
        std::uint16_t mask;
        std::int32_t distance, failed;
        float duration;
    };
    const sRow rows[7] = {
        {0.0f, 8, 0x0000, 8, 1, 0.7f}, {0.0f, 8, 0x001F, 7, 0, 0.7f}, {0.0f, 8, 0x01FF, 6, 0, 0.7f},
        {0.0f, 8, 0xFFFF, 5, 0, 0.8f}, {0.0f, 6, 0xFFFF, 3, 0, 0.8f}, {0.0f, 4, 0xFFFF, 1, 0, 0.9f},
        {1.0f, 1, 0xFFFF, 0, 0, 1.0f},
    };
    for (int level = 0; level < 7; ++level) {
        const sSensibilityAudio& l = kAudioLevels[level];
        const sRow& r = rows[level];
        EXPECT_EQ((std::array{l.SizeRatioMin, l.DurationRatioMin}), (std::array{r.size, r.duration})) << level;
        EXPECT_EQ((std::array{l.NumKeyWords, std::int32_t(l.KeyMask), l.MaxWordDistance, l.MaxFailedSegments}),
                  (std::array{r.keyWords, std::int32_t(r.mask), r.distance, r.failed}))
            << level;
    }
    // Audible durations against the level's figure with CompareDurationAudio:
    // 0.7f lies below 0.7, 0.8f above 0.8, 0.9f below 0.9.
    struct sCase
    {
        std::int32_t level;
        std::int32_t a, b; // ms
        bool passes;
    };
    const sCase cases[] = {
        {0, 60000, 41000, false}, {0, 70000, 100000, true}, {1, 100000, 70000, true}, {2, 70000, 100000, true},
        {3, 80000, 100000, false}, {4, 100000, 80000, false}, {5, 90000, 100000, true}, {5, 0, 0, true},
        {3, 81000, 100000, true},
    };
    const TWords w = Random(1);
    for (const sCase& c : cases) {
        Make(c.level, true, true);
        TScanItem* a = Add(&w, 1000, c.a);
        TScanItem* b = Add(&w, 1000, c.b);
        const sSensibilityAudio& l = pool->levels[c.level];
        EXPECT_EQ(pool->TestPair(a, b, l.SizeRatioMin, l.DurationRatioMin), c.passes)
            << c.level << ": " << c.a << " / " << c.b;
    }
    // Without CompareDurationAudio durations do not count.
    Make(0);
    TScanItem* a = Add(&w, 1000, 60000);
    TScanItem* b = Add(&w, 1000, 41000);
    EXPECT_TRUE(pool->TestPair(a, b, 0.0f, 0.7f));
    // Sizes against level 6's figure: equal sizes and two empty files pass.
    Make(5);
    EXPECT_TRUE(pool->TestPair(Add(&w, 5000), Add(&w, 5000), 1.0f, 1.0f));
    EXPECT_FALSE(pool->TestPair(Add(&w, 4999), Add(&w, 5000), 1.0f, 1.0f));
    EXPECT_TRUE(pool->TestPair(Add(&w, 0), Add(&w, 0), 1.0f, 1.0f));
}

TEST_F(ScanFileAudioTest, KeysFollowTheLevelsWordsAndMask)
{
    TWords w = Random(7);
    // Words 0 and 1 share their low 16 bits: one key for both.
    w[1] = (w[1] & 0xFFFF0000u) | (w[0] & 0xFFFFu);
    std::vector<std::uint16_t> keys;
    // Level 0 with keys on: the mask is 0, one key 0.
    Make(0);
    EXPECT_EQ(pool->KeyMask(), 0);
    pool->ItemKeys(Add(w), pool->KeyMask(), keys);
    EXPECT_EQ(keys, std::vector<std::uint16_t>{0});
    // Keys off: every level's mask is 0.
    Make(3, false);
    EXPECT_EQ(pool->KeyMask(), 0);
    Make(3);
    pool->ItemKeys(Add(w), pool->KeyMask(), keys);
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    Make(4);
    pool->ItemKeys(Add(w), pool->KeyMask(), keys);
    EXPECT_EQ(keys.size(), 5u);
    Make(1);
    pool->ItemKeys(Add(w), pool->KeyMask(), keys);
    for (std::uint16_t key : keys)
        EXPECT_EQ(key & ~0x1F, 0);
    // No fingerprint, no key.
    pool->ItemKeys(Add(nullptr), 0xFFFF, keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(ScanFileAudioTest, OnlyRecordingsSharingAKeyAreComparedAndEachOnce)
{
    // B is A with bit 0 of every word of the first six changed: within
    // every level's word distance, but no key of those words in common.
    const TWords a = Random(11);
    TWords b = a;
    for (int i = 0; i < 6; ++i)
        b[i] ^= 1u;
    struct sCase
    {
        std::int32_t level;
        bool speed;
        std::uint64_t pairs;
        bool grouped;
    };
    const sCase cases[] = {
        {3, true, 1, true},  // words 6 and 7 give shared keys, met once
        {4, true, 0, false}, // only words 0 to 5 give keys: never compared
        {4, false, 1, true}, // keys off: every earlier recording
        {0, true, 1, true},  // one bucket
    };
    for (const sCase& c : cases) {
        Make(c.level, c.speed);
        Add(a);
        TScanItem* second = Add(b);
        ManageAll();
        EXPECT_EQ(pool->pairsTested, c.pairs) << c.level << " " << c.speed;
        EXPECT_EQ(GroupOf(second) != nullptr, c.grouped) << c.level << " " << c.speed;
    }
    // Two words of one recording with the same key: the key is looked up
    // once, the candidate tested once.
    Make(3);
    TWords same = Random(12);
    same[1] = (same[1] & 0xFFFF0000u) | (same[0] & 0xFFFFu);
    Add(same);
    Add(same);
    ManageAll();
    EXPECT_EQ(pool->pairsTested, 1u);
    EXPECT_EQ(pool->finalTests, 1u);
}

TEST_F(ScanFileAudioTest, JoinsTheFirstGroupFoundThenTakesTheFreeRecordingsItMatches)
{
    // Level 3: words within 5 bits match. Bits are changed above the key
    // bits, so that every recording here shares every key.
    const TWords base = Random(21);
    Make(3);
    TScanItem* c2 = Add(Flipped(base, 0x00FC0000u)); // 8 bits from c1's words
    TScanItem* c1 = Add(Flipped(base, 0x00030000u));
    Add(Flipped(base, 0x00030000u));
    ASSERT_NE(ManageAll(), nullptr);
    TGroupItems* g = GroupOf(c1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(GroupOf(c2), nullptr);
    TScanItem* d = Add(Flipped(base, 0x000C0000u)); // 4 bits from c1's and from c2's
    sNewGroups* record = ManageLast();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->groups.empty());
    EXPECT_EQ(record->updatedItems, (std::vector<TScanItem*>{d, c2}));
    EXPECT_EQ(GroupOf(d), g);
    EXPECT_EQ(GroupOf(c2), g);
    EXPECT_EQ(g->Count(), 4);

    // Only free recordings match: a new group of d, c1 and c2, d its master.
    Make(3);
    TScanItem* f1 = Add(Flipped(base, 0x00070000u)); // 6 bits from f2's words
    TScanItem* f2 = Add(Flipped(base, 0x00380000u));
    EXPECT_EQ(ManageAll(), nullptr);
    TScanItem* master = Add(base); // 3 bits from each
    sNewGroups* made = ManageLast();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->groups.size(), 1u);
    EXPECT_TRUE(made->updatedItems.empty());
    const TGroupItems& group = *made->groups[0];
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group[0], master);
    EXPECT_EQ(GroupOf(f1), &group);
    EXPECT_EQ(GroupOf(f2), &group);
}

TEST_F(ScanFileAudioTest, RecordingsWithoutFingerprintGroupedOrRefusedAreNeitherComparedNorFiled)
{
    const TWords w = Random(31);
    Make(3);
    TScanItem* a = Add(w);
    TScanItem* b = Add(w);
    TScanItem* c = Add(w);
    TScanItem* refused = Add(w);
    TScanItem* silent = Add(nullptr);
    FiledGroup(*pool, a, b);
    refused->SetState(3);
    EXPECT_EQ(ManageAll(), nullptr);
    EXPECT_EQ(pool->pairsTested, 0u);
    const sSubHashBucket* bucket = pool->subHashIndex->Find(std::uint16_t(w[0]));
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->items, std::vector<TScanItem*>{c});
    (void)silent;
    EXPECT_EQ(pool->subHashIndex->Count(), 8);
}

TEST(AudioWordsTest, WindowsWithoutAMatchingPairCountAgainstTheLimit)
{
    std::uint32_t x[24] = {};
    std::uint32_t y[24] = {};
    // Window 2: the pair (x[7], y[8]) within 3 bits, the others far.
    for (int i = 0; i < 24; ++i)
        y[i] = i / 3 == 2 ? 0xFFFFFFFFu : 0u;
    y[8] = 0x7u;
    EXPECT_TRUE(AudioWordsMatch(x, y, 3, 0));
    EXPECT_FALSE(AudioWordsMatch(x, y, 2, 0));
    EXPECT_TRUE(AudioWordsMatch(x, y, 2, 1));
    y[21] = y[22] = y[23] = 0xFFu; // window 7: none within 2 either
    EXPECT_FALSE(AudioWordsMatch(x, y, 2, 1));
    EXPECT_TRUE(AudioWordsMatch(x, y, 8, 0));
}

} // namespace
} // namespace scantest
