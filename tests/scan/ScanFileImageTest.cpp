// The image pool's grouping on items whose sub-hashes are set directly: the
// candidate keys by level and mask, variants and negatives, the order in
// which groups are joined and made, and the candidate index.

#include <array>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "media/IdCards.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/Scan.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanItem.h"
#include "scan/SubHashIndex.h"

namespace scantest {
namespace {

// Sub-hashes 0 to 9 of a test image.
struct sHashes
{
    std::uint64_t v[10] = {};
};

// An image whose DCT hash (sub-hashes 3 and 4) is the given one, its
// variants far from any picture here, its other sub-hashes zero; key bits
// are the low 16 of sub-hash 3.
sHashes Dct(std::uint64_t sh3, std::uint64_t sh4 = 0)
{
    sHashes h;
    h.v[3] = sh3;
    h.v[4] = sh4;
    for (int v = 5; v < 10; ++v)
        h.v[v] = ~0ull;
    return h;
}

// The image seen bit for bit inverted: every hash but the histogram.
sHashes Negative(sHashes h)
{
    for (int i = 1; i < 10; ++i)
        h.v[i] = ~h.v[i];
    return h;
}

class ScanFileImageTest : public ::testing::Test
{
protected:
    void Make(std::int32_t level, bool rotSym = false, bool negative = false, bool speed = true)
    {
        groupsMade.clear();
        device.reset();
        pool.reset();
        scan.reset();
        sScanParams params;
        params.SpeedVsAccuracy = speed;
        scan = std::make_unique<TScanRecord>(testutil::SimilarImagesCriteria(level, rotSym, negative), params,
                                             TestServices());
        pool = std::make_unique<TScanFileImage>(scan.get());
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        counter = 0;
    }
    TScanItem* Add(const sHashes& h)
    {
        auto data = std::make_unique<WIN32_FIND_DATAW>();
        data->nFileSizeLow = 1000;
        const QString name = QStringLiteral("i%1.jpg").arg(counter++);
        std::memcpy(data->cFileName, name.utf16(), std::size_t(name.size()) * 2);
        sFoundFile found;
        found.folder = QStringLiteral("/p");
        found.findData = data.get();
        findData.push_back(std::move(data));
        TScanItem* item = device->AddNewItem(found, false);
        auto holder = std::make_unique<TImageSubHashes>();
        holder->count = pool->NumSubHashes;
        holder->values = std::make_unique<std::uint64_t[]>(10);
        std::copy(h.v, h.v + 10, holder->values.get());
        item->SetSubHashes(std::move(holder));
        return item;
    }
    // Groups items first to last of the device pool; the record kept.
    sNewGroups* Manage(std::int32_t first, std::int32_t last)
    {
        sItemRange range{first, last, &device->items, device.get()};
        sNewGroups* record = pool->ManageItems(range);
        if (record != nullptr)
            groupsMade.emplace_back(record);
        return record;
    }
    // Groups every item not grouped yet.
    sNewGroups* ManageAll() { return Manage(0, std::int32_t(device->items.size()) - 1); }
    static TGroupItems* GroupOf(const TScanItem* item)
    {
        return item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
    }

    std::unique_ptr<TScanRecord> scan;
    std::unique_ptr<TScanFileImage> pool;
    std::unique_ptr<TGroopPoolDevice> device;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> findData;
    std::vector<std::unique_ptr<sNewGroups>> groupsMade;
    int counter = 0;
};

TEST_F(ScanFileImageTest, LevelTableAndTheMasksItsLevelsUse)
{
    struct sRow
    {
        std::uint16_t mask;
        std::int32_t knee, wavelet, dctMax, waveletAtMax, diff, variant, inverted;
    };
    const sRow rows[7] = {
        {0x0000, 45, 22, 61, 6, 16, 6, 12}, {0x000F, 46, 23, 49, 6, 15, 6, 12}, {0x000F, 28, 17, 39, 6, 15, 6, 12},
        {0x00FF, 27, 14, 35, 6, 14, 6, 12}, {0x0FFF, 18, 9, 21, 6, 13, 6, 12},  {0xFFFF, 1, 2, 2, 1, 12, 6, 12},
        {0xFFFF, 0, 0, 0, 0, 0, -1, -1},
    };
    for (int level = 0; level < 7; ++level) {
        const sSensibilityImage& l = kImageLevels[level];
        const sRow& r = rows[level];
        EXPECT_EQ(l.SizeRatioMin, 0.0f) << level;
        EXPECT_EQ(l.KeyMask, r.mask) << level;
        EXPECT_EQ((std::array{l.DctKnee, l.WaveletMax, l.DctMax, l.WaveletAtDctMax, l.DiffHashMax, l.VariantMax,
                              l.InvertedBound}),
                  (std::array{r.knee, r.wavelet, r.dctMax, r.waveletAtMax, r.diff, r.variant, r.inverted}))
            << level;
    }
    // Two equal pictures whose keys differ in bit 4 only (the difference
    // carried by sub-hash 3's high half too, so the DCT distance is 2):
    // levels 0 to 2 meet them, level 3 does not; without SpeedVsAccuracy
    // every level does.
    struct sCase
    {
        std::int32_t level;
        bool speed;
        bool grouped;
    };
    const sCase cases[] = {{0, true, true}, {1, true, true},  {2, true, true},
                           {3, true, false}, {4, true, false}, {3, false, true}};
    for (const sCase& c : cases) {
        Make(c.level, false, false, c.speed);
        Add(Dct(0x0000000000000000ull));
        Add(Dct(0x0000000100000010ull));
        ManageAll();
        EXPECT_EQ(GroupOf(device->items[1].get()) != nullptr, c.grouped) << c.level << " " << c.speed;
    }
}

TEST_F(ScanFileImageTest, RangesWithoutGroupsGiveNoRecord)
{
    Make(3);
    Add(Dct(0x1234));
    Add(Dct(0x1234));
    Add(Dct(0xffffffffffff1234ull, ~0ull)); // the same key, far apart
    EXPECT_EQ(Manage(2, 1), nullptr); // first above last
    EXPECT_EQ(pool->subHashIndex->Count(), 0);
    EXPECT_EQ(Manage(0, 0), nullptr); // one image: nothing to meet
    EXPECT_EQ(Manage(2, 2), nullptr); // meets the first, too far
    sNewGroups* record = Manage(1, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->groups.size(), 1u);
}

TEST_F(ScanFileImageTest, VariantKeysFindTurnedPicturesAndEachCandidateIsTestedOnce)
{
    // B is A turned: B's variant 5 is A's DCT hash, so B's variant key is A's
    // key though B's own key differs.
    sHashes a = Dct(0x00000000000000A1ull);
    sHashes b = Dct(0x5555555555555502ull, 0x5555555555555555ull);
    b.v[5] = a.v[3];
    a.v[6] = b.v[3];
    for (bool rotSym : {false, true}) {
        Make(5, rotSym);
        Add(a);
        Add(b);
        ManageAll();
        EXPECT_EQ(GroupOf(device->items[1].get()) != nullptr, rotSym) << rotSym;
    }
    // C is filed under two keys (its own and a variant's), both among D's
    // keys: D meets C twice and makes a group of two.
    sHashes c = Dct(0x10);
    sHashes d = Dct(0x20);
    for (int v = 5; v < 10; ++v) {
        c.v[v] = 0x20;
        d.v[v] = 0x10;
    }
    Make(5, true);
    Add(c);
    Add(d);
    pool->pairsTested = 0;
    sNewGroups* record = ManageAll();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->groups.size(), 1u);
    EXPECT_EQ(record->groups[0]->Count(), 2);
    EXPECT_EQ(pool->pairsTested, 2u);
}

TEST_F(ScanFileImageTest, NegativesAreFoundThroughTheInvertedKey)
{
    const sHashes a = Dct(0x0F0F0F0F0F0F1234ull, 0x00FF00FF00FF00FFull);
    sHashes b = Negative(a);
    // Three bits apart from the exact negative: 125 of 128 bits differ.
    b.v[3] ^= 0x7000000000000000ull;
    for (bool negative : {false, true}) {
        Make(3, false, negative);
        Add(a);
        Add(b);
        ManageAll();
        EXPECT_EQ(GroupOf(device->items[1].get()) != nullptr, negative) << negative;
    }
    // Level 0 has one bucket: the key and its inverse are both 0; the
    // bucket is read once.
    Make(0, false, true);
    Add(a);
    Add(b);
    pool->pairsTested = 0;
    ManageAll();
    EXPECT_NE(GroupOf(device->items[1].get()), nullptr);
    EXPECT_EQ(pool->pairsTested, 1u);
}

TEST_F(ScanFileImageTest, AtLevelFiveDistanceThreeNeedsAVariantOrTheNegative)
{
    // DCT distance 3 (bits above the key), wavelet equal.
    const sHashes a = Dct(0x0000000000000042ull);
    const sHashes b = Dct(0x0007000000000042ull);
    sHashes turned = b;
    for (int v = 5; v < 10; ++v)
        turned.v[v] = a.v[3];
    sHashes aTurned = a;
    for (int v = 5; v < 10; ++v)
        aTurned.v[v] = b.v[3];
    struct sCase
    {
        sHashes first, second;
        bool rotSym;
        bool grouped;
    };
    const sCase cases[] = {
        {a, b, false, false},
        {a, b, true, false},          // no variant near
        {aTurned, turned, true, true}, // the variants are each other's DCT hash
    };
    for (const sCase& c : cases) {
        Make(5, c.rotSym);
        Add(c.first);
        Add(c.second);
        ManageAll();
        EXPECT_EQ(GroupOf(device->items[1].get()) != nullptr, c.grouped) << c.rotSym;
    }
    // The negative within 6: 128 - 3 bits apart.
    sHashes n = Negative(a);
    n.v[3] ^= 0x0007000000000000ull;
    Make(5, false, true);
    Add(a);
    Add(n);
    ManageAll();
    EXPECT_NE(GroupOf(device->items[1].get()), nullptr);
}

TEST_F(ScanFileImageTest, JoinsTheFirstGroupFoundThenFormsGroupsWithFreeCandidates)
{
    Make(5);
    // Two groups in one bucket: G1 filed before G2; each master is 2 bits
    // from the newcomer, the groups 4 bits apart.
    TScanItem* g1a = Add(Dct(0x0000000300000000ull));
    TScanItem* g1b = Add(Dct(0x0000000300000000ull));
    TScanItem* g2a = Add(Dct(0x0000000C00000000ull));
    TScanItem* g2b = Add(Dct(0x0000000C00000000ull));
    sNewGroups* first = ManageAll();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->groups.size(), 2u);
    TScanItem* g = Add(Dct(0));
    sNewGroups* record = Manage(4, 4);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->groups.empty());
    EXPECT_EQ(record->updatedItems, std::vector<TScanItem*>{g});
    EXPECT_EQ(GroupOf(g), GroupOf(g1a));
    EXPECT_EQ(GroupOf(g1b)->Count(), 3);
    EXPECT_EQ(GroupOf(g2a)->Count(), 2);
    (void)g2b;

    // Three free images pairwise 4 bits apart, each 2 from the newcomer:
    // one new group of four, the newcomer its master.
    Make(5);
    Add(Dct(0x0000000300000000ull));
    Add(Dct(0x0000000C00000000ull));
    Add(Dct(0x0000003000000000ull));
    EXPECT_EQ(ManageAll(), nullptr);
    TScanItem* master = Add(Dct(0));
    sNewGroups* made = Manage(3, 3);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->groups.size(), 1u);
    EXPECT_TRUE(made->updatedItems.empty());
    EXPECT_EQ(made->groups[0]->Count(), 4);
    EXPECT_EQ((*made->groups[0])[0], master);

    // A newcomer that joins a group pulls in the free images it matches as
    // updated items.
    Make(5);
    TScanItem* m1 = Add(Dct(0x0000000300000000ull));
    Add(Dct(0x0000000300000000ull));
    ManageAll();
    TScanItem* loose = Add(Dct(0x0000003000000000ull));
    Manage(2, 2);
    ASSERT_EQ(GroupOf(loose), nullptr);
    TScanItem* joiner = Add(Dct(0));
    sNewGroups* grown = Manage(3, 3);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->updatedItems, (std::vector<TScanItem*>{joiner, loose}));
    EXPECT_EQ(GroupOf(loose), GroupOf(m1));
}

TEST_F(ScanFileImageTest, GroupedAndUnworkableItemsAreNeitherComparedNorFiled)
{
    Make(3);
    TScanItem* a = Add(Dct(0x77));
    TScanItem* b = Add(Dct(0x77));
    TScanItem* c = Add(Dct(0x77));
    TScanItem* failed = Add(Dct(0x77));
    FiledGroup(*pool, a, b);
    failed->SetState(3);
    pool->pairsTested = 0;
    EXPECT_EQ(ManageAll(), nullptr);
    EXPECT_EQ(pool->pairsTested, 0u);
    const sSubHashBucket* bucket = pool->subHashIndex->Find(0x77);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->items, std::vector<TScanItem*>{c});
}

TEST_F(ScanFileImageTest, TheIndexFilesEachItemOnceUnderAKeyInFilingOrderWithItsWords)
{
    Make(3);
    TScanItem* x = Add(Dct(1));
    TScanItem* y = Add(Dct(2));
    sSubHashIndex index(2);
    const std::uint64_t w1[2] = {1, 2};
    const std::uint64_t w2[2] = {3, 4};
    EXPECT_EQ(index.Find(7), nullptr);
    EXPECT_TRUE(AddToSubHashIndex(index, 7, y, w1));
    EXPECT_TRUE(AddToSubHashIndex(index, 7, x, w2));
    y->SubHashes()->filed = true; // as the pool marks it
    EXPECT_FALSE(AddToSubHashIndex(index, 7, y, w2));
    EXPECT_TRUE(AddToSubHashIndex(index, 9, y, nullptr));
    EXPECT_FALSE(AddToSubHashIndex(index, 9, y, nullptr));
    ASSERT_NE(index.Find(7), nullptr);
    EXPECT_EQ(index.Find(7)->items, (std::vector<TScanItem*>{y, x}));
    EXPECT_EQ(index.Find(7)->words, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(index.Find(9)->words, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(index.Count(), 2);
}

TEST(ImageMethodTest, TheCardsHashDecoderThenTheFormatChooseHowAPictureIsDecoded)
{
    struct sCase
    {
        FileFormatCode format;
        CodecChoice hash;
        bool jpegAlt;
        eImageMethod method;
    };
    const sCase cases[] = {
        {ffPNG, ccPngImage, false, eImageMethod::Png},
        {ffBMP, ccBitmap, false, eImageMethod::Bitmap},
        {ffGIF, ccGifImage, false, eImageMethod::Gif},
        {ffWebP, ccFFmpeg, false, eImageMethod::LibAvCodec},
        {ffHEIC, ccImagingComponent, false, eImageMethod::Wic},
        {ffICO, ccNone, false, eImageMethod::Wic},
        // The metadata decoder, by format.
        {ffJPEG, ccMetadata, false, eImageMethod::Jpeg},
        {ffJPEG, ccMetadata, true, eImageMethod::LibAvCodec},
        {ffTIFF, ccMetadata, false, eImageMethod::Wic},
        {ffRAW, ccMetadata, false, eImageMethod::Thumbnail},
        {ffPNG, ccMetadata, false, eImageMethod::LibAvCodec}, // a card that gives it to another format
    };
    for (const sCase& c : cases) {
        ExtIdCard card{};
        card.FT = MediaKind::Image;
        card.FF = c.format;
        card.CodecHash = c.hash;
        sScanSettings settings;
        settings.JpegAlt = c.jpegAlt;
        EXPECT_EQ(ChooseImageMethod(&card, settings), c.method) << std::hex << c.format << " " << int(c.hash);
    }
    EXPECT_EQ(ChooseImageMethod(nullptr, sScanSettings()), eImageMethod::Wic);
}

} // namespace
} // namespace scantest
