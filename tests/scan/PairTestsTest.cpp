// The pair tests of scan items on the search's criteria, the same-content
// test, the bitrate, and the orderings (sort key and item order).

#include <functional>
#include <limits>

#include "common/ScanCriteriaFixtures.h"
#include "ScanItemFixture.h"
#include "scan/ScanFileX.h"

namespace scantest {
namespace {

using testutil::AllOff;

sCriterionValue Value(std::int32_t value, std::int32_t unit, std::int32_t base)
{
    return sCriterionValue{value, unit, base, unit};
}

enum eTest { Properties, Media, Metadata };

struct sPairCase
{
    const char* name;
    std::int32_t mode;
    std::function<void(sCriteria&)> criteria;
    const char* nameA;
    const char* nameB;
    std::function<void(TScanItem&, TScanItem&)> items;
    eTest test;
    bool expected;
    bool regroup = false;
};

sItemMetadata& Meta(TScanItem& item)
{
    if (!item.Metadata())
        item.SetMetadata(std::make_unique<sItemMetadata>());
    return *item.Metadata();
}

void Sizes(TScanItem& a, TScanItem& b, std::uint64_t x, std::uint64_t y)
{
    a.size = x;
    b.size = y;
}

void Dims(TScanItem& item, std::uint16_t width, std::uint16_t height, std::int8_t tag = 1)
{
    item.EditFacts().width = width;
    item.EditFacts().height = height;
    item.EditFacts().orientation = tag;
}

const sPairCase kCases[] = {
    {"size 5% 100/96", 0, [](sCriteria& c) { c.FileSize = {5, uPercent, 5, uPercent}; }, "a.bin", "b.bin",
     [](TScanItem& a, TScanItem& b) { Sizes(a, b, 100, 96); }, Properties, true},
    {"size 5% 100/94", 0, [](sCriteria& c) { c.FileSize = {5, uPercent, 5, uPercent}; }, "a.bin", "b.bin",
     [](TScanItem& a, TScanItem& b) { Sizes(a, b, 100, 94); }, Properties, false},
    {"size 0% unequal", 0, [](sCriteria& c) { c.FileSize = {0, uPercent, 0, uPercent}; }, "a.bin", "b.bin",
     [](TScanItem& a, TScanItem& b) { Sizes(a, b, 100, 99); }, Properties, false},
    {"size 1000 B apart", 0, [](sCriteria& c) { c.FileSize = {1000, uByte, 1000, uByte}; }, "a.bin", "b.bin",
     [](TScanItem& a, TScanItem& b) { Sizes(a, b, 5000, 4000); }, Properties, true},
    {"size 1001 B apart", 0, [](sCriteria& c) { c.FileSize = {1000, uByte, 1000, uByte}; }, "a.bin", "b.bin",
     [](TScanItem& a, TScanItem& b) { Sizes(a, b, 5001, 4000); }, Properties, false},
    {"date 2000 ms, 20009999 units", 0, [](sCriteria& c) { c.FileDateTime = Value(2, uSecond, 2000); }, "a.bin",
     "b.bin", [](TScanItem& a, TScanItem& b) { b.SetCriteriaDate(a.CriteriaDate() + 20009999); }, Properties, true},
    {"date 2000 ms, 20010000 units", 0, [](sCriteria& c) { c.FileDateTime = Value(2, uSecond, 2000); }, "a.bin",
     "b.bin", [](TScanItem& a, TScanItem& b) { a.SetCriteriaDate(b.CriteriaDate() + 20010000); }, Properties, false},
    {"dimension 10%", 1, [](sCriteria& c) { c.ImageDimension = Value(10, uPercent, 10); }, "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) { Dims(a, 1000, 800), Dims(b, 950, 760); }, Media, true},
    {"dimension 40 px", 1, [](sCriteria& c) { c.ImageDimension = Value(40, uPixel, 40); }, "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) { Dims(a, 1000, 800), Dims(b, 950, 760); }, Media, false},
    {"proportion of 0 x 0", 1, [](sCriteria& c) { c.ImageProportion = Value(0, uPercent, 0); }, "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) { Dims(a, 0, 0), Dims(b, 0, 0); }, Media, true},
    {"orientation 10, tags 6 and 8", 1, [](sCriteria& c) { c.VideoOrientation = 10; }, "a.mp4", "b.mp4",
     [](TScanItem& a, TScanItem& b) { Dims(a, 10, 10, 6), Dims(b, 10, 10, 8); }, Media, true},
    {"orientation 10, mirrored tags", 1, [](sCriteria& c) { c.VideoOrientation = 10; }, "a.mp4", "b.mp4",
     [](TScanItem& a, TScanItem& b) { Dims(a, 10, 10, 2), Dims(b, 10, 10, 2); }, Media, false},
    {"orientation 3, mirrored tags", 1, [](sCriteria& c) { c.VideoOrientation = 3; }, "a.mp4", "b.mp4",
     [](TScanItem& a, TScanItem& b) { Dims(a, 10, 10, 2), Dims(b, 10, 10, 2); }, Media, true},
    {"orientation 0, portrait and square", 1, [](sCriteria& c) { c.ImageOrientation = 0; }, "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) { Dims(a, 10, 20), Dims(b, 20, 20); }, Media, false},
    {"same codec, durations apart", 1,
     [](sCriteria& c) {
         c.bVideoCodec = true;
         c.VideoDuration = Value(1, uPercent, 1);
     },
     "a.mp4", "b.mp4",
     [](TScanItem& a, TScanItem& b) {
         a.EditFacts().codec = b.EditFacts().codec = 27;
         a.EditFacts().duration = 60000;
         b.EditFacts().duration = 90000;
     },
     Media, false},
    {"audio bitrates from sizes", 1, [](sCriteria& c) { c.AudioBitrate = 5; }, "a.mp3", "b.mp3",
     [](TScanItem& a, TScanItem& b) {
         Sizes(a, b, 1000000, 1040000);
         a.EditFacts().duration = b.EditFacts().duration = 60000;
     },
     Media, true},
    {"device texts empty", 1, [](sCriteria& c) { c.ImageMetadataDeviceName = 0; }, "a.jpg", "b.jpg",
     [](TScanItem&, TScanItem&) {}, Metadata, false},
    {"device texts empty, regrouped", 1, [](sCriteria& c) { c.ImageMetadataDeviceName = 0; }, "a.jpg", "b.jpg",
     [](TScanItem&, TScanItem&) {}, Metadata, true, true},
    {"GPS both missing", 1, [](sCriteria& c) { c.ImageMetadataGPS = Value(100, uMetre, 100000); }, "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) { Meta(a), Meta(b); }, Metadata, false},
    {"GPS both missing, regrouped", 1, [](sCriteria& c) { c.ImageMetadataGPS = Value(100, uMetre, 100000); },
     "a.jpg", "b.jpg", [](TScanItem& a, TScanItem& b) { Meta(a), Meta(b); }, Metadata, true, true},
    {"GPS one missing, regrouped", 1,
     [](sCriteria& c) { c.ImageMetadataGPS = Value(2147483, uMetre, std::numeric_limits<std::int32_t>::max()); },
     "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) {
         Meta(a).latitude = 48.8f;
         Meta(a).longitude = 2.3f;
         Meta(b);
     },
     Metadata, false, true},
    {"GPS 100 m apart", 1, [](sCriteria& c) { c.ImageMetadataGPS = Value(200, uMetre, 200000); }, "a.jpg", "b.jpg",
     [](TScanItem& a, TScanItem& b) {
         Meta(a).latitude = 48.8f;
         Meta(a).longitude = 2.3f;
         Meta(b).latitude = 48.8009f;
         Meta(b).longitude = 2.3f;
     },
     Metadata, true},
    {"dates both missing", 1, [](sCriteria& c) { c.ImageMetadataDay = 1; }, "a.jpg", "b.jpg",
     [](TScanItem&, TScanItem&) {}, Metadata, false},
    {"years 0 and 1999", 1, [](sCriteria& c) { c.AudioMetadataYear = 5; }, "a.mp3", "b.mp3",
     [](TScanItem&, TScanItem& b) { Meta(b).year = 1999; }, Metadata, false, true},
    {"years 1997 and 1999", 1, [](sCriteria& c) { c.AudioMetadataYear = 5; }, "a.mp3", "b.mp3",
     [](TScanItem& a, TScanItem& b) { Meta(a).year = 1997, Meta(b).year = 1999; }, Metadata, true},
};

class PairTestsTest : public ScanItemTest
{
protected:
    void MakeSearch(sCriteria criteria, bool regroup, std::int32_t kind)
    {
        criteria.CalculateConstants();
        sScanParams params;
        params.RegroupEmptyMetadata = regroup;
        MakeScan(criteria, 4, kind, params);
    }
};

TEST_F(PairTestsTest, CriteriaTable)
{
    for (const sPairCase& c : kCases) {
        sCriteria criteria = AllOff(c.mode);
        c.criteria(criteria);
        const QString ext = QString::fromLatin1(c.nameA).section(u'.', -1);
        const std::int32_t kind = ext == u"jpg" ? 1 : ext == u"mp4" ? 2 : ext == u"mp3" ? 3 : 0;
        MakeSearch(criteria, c.regroup, kind);
        auto a = Item(QStringLiteral("/d"), QString::fromLatin1(c.nameA), 1000);
        auto b = Item(QStringLiteral("/d"), QString::fromLatin1(c.nameB), 1000);
        c.items(*a, *b);
        bool result = false;
        switch (c.test) {
        case Properties: result = TScanItem::TestPropertiesCriteria(a.get(), b.get()); break;
        case Media: result = TScanItem::TestMediaInfo(a.get(), b.get()); break;
        case Metadata: result = TScanItem::TestMetadataCriteria(a.get(), b.get()); break;
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST_F(PairTestsTest, Bitrates)
{
    MakeSearch(AllOff(1), false, 2);
    auto video = Item(QStringLiteral("/d"), QStringLiteral("v.mp4"), 10000000);
    video->EditFacts().duration = 80000;
    EXPECT_EQ(video->GetBitrate(), 1000000u);
    video->EditFacts().duration = 0;
    EXPECT_EQ(video->GetBitrate(), 0u);
    video->EditFacts().bitrate = 123;
    EXPECT_EQ(video->GetBitrate(), 123u);

    MakeSearch(AllOff(0), false, 0);
    auto file = Item(QStringLiteral("/d"), QStringLiteral("f.bin"), 10000000);
    EXPECT_EQ(file->GetBitrate(), 10000u);

    MakeSearch(AllOff(1), false, 1);
    auto image = Item(QStringLiteral("/d"), QStringLiteral("i.jpg"), 300000);
    Dims(*image, 1000, 600);
    EXPECT_EQ(image->GetBitrate(), 500000u);
}

// Facts that differ refuse the pair without reading: the files do not exist,
// and a read would take the items out of the search.
TEST_F(PairTestsTest, SameContentRefusedOnFactsWithoutReading)
{
    MakeSearch(AllOff(1), false, 3);
    auto a = Item(QStringLiteral("/nowhere"), QStringLiteral("a.mp3"), 5000);
    auto b = Item(QStringLiteral("/nowhere"), QStringLiteral("b.mp3"), 5000);
    a->EditFacts().hasFacts = b->EditFacts().hasFacts = 1;
    a->EditFacts().rate = b->EditFacts().rate = 44100;
    a->EditFacts().audibleDuration = 1000;
    b->EditFacts().audibleDuration = 1001;
    EXPECT_FALSE(TScanItem::IsSameContent(a.get(), b.get(), 100));
    EXPECT_TRUE(a->IsWorkable());
    EXPECT_TRUE(b->IsWorkable());
    b->size = 5001;
    b->EditFacts().audibleDuration = 1000;
    EXPECT_FALSE(TScanItem::IsSameContent(a.get(), b.get(), 100));
    EXPECT_TRUE(a->IsWorkable());
}

TEST_F(PairTestsTest, SortKeysCompareFullWidthAndAgreeWithEquality)
{
    MakeSearch(AllOff(1), false, 1);
    auto a = Item(QStringLiteral("/d"), QStringLiteral("a.jpg"), 10);
    auto b = Item(QStringLiteral("/d"), QStringLiteral("b.jpg"), 10);
    struct sKeyCase
    {
        std::int32_t key;
        std::function<void()> set;
        int sign;
    };
    const sKeyCase cases[] = {
        // 7 minutes: the difference's low 32 bits are negative.
        {3, [&] { b->SetCriteriaDate(a->CriteriaDate() - 4200000000ll); }, 1},
        {3, [&] { b->SetCriteriaDate(a->CriteriaDate()); }, 0},
        {1, [&] { b->size = 0x1'0000'0000ull + 10; }, -1},
        {15, [&] { Meta(*a).longitude = 1.2f, Meta(*b).longitude = 1.7f; }, -1},
        {15, [&] { Meta(*a).longitude = Meta(*b).longitude = 1.7f; }, 0},
        {22, [&] { Meta(*a).year = 2001, Meta(*b).year = 1999; }, 1},
        {22, [&] { Meta(*b).year = 2001; }, 0},
        {13, [&] { Meta(*a).date = 86400 * 3 + 5, Meta(*b).date = 86400 * 3 + 80000; }, 0},
        {13, [&] { Meta(*b).date = 86400 * 4; }, -1},
        {8, [&] { Dims(*a, 4, 3), Dims(*b, 400, 300); }, 0},
        {8, [&] { Dims(*b, 0, 300); }, 1},
        {7, [&] {}, 0},
    };
    for (const sKeyCase& c : cases) {
        pool->sortKey = c.key;
        c.set();
        const int sign = TScanItem::CompareSortKey(a.get(), b.get());
        EXPECT_EQ(sign, c.sign) << "key " << c.key;
        EXPECT_EQ(-TScanItem::CompareSortKey(b.get(), a.get()), c.sign) << "key " << c.key;
        EXPECT_EQ(TScanItem::SameSortKey(a.get(), b.get()), c.sign == 0) << "key " << c.key;
    }
}

TEST_F(PairTestsTest, ItemOrders)
{
    MakeSearch(AllOff(1), false, 3);
    auto small = Item(QStringLiteral("/d"), QStringLiteral("a.mp3"), 100);
    auto large = Item(QStringLiteral("/d"), QStringLiteral("B.mp3"), 200);
    EXPECT_GT(TScanItem::CompareByOrder(small.get(), large.get(), -4), 0) << "larger first";
    EXPECT_LT(TScanItem::CompareByOrder(small.get(), large.get(), 4), 0);
    EXPECT_EQ(TScanItem::CompareByOrder(small.get(), large.get(), 0), 0);
    EXPECT_LT(TScanItem::CompareByOrder(small.get(), large.get(), 2), 0) << "locale order ignores case";

    // Quality: 48 kHz beats 44.1 kHz at the same bitrate, channels and codec.
    for (TScanItem* item : {small.get(), large.get()}) {
        item->EditFacts().bitrate = 320000;
        item->EditFacts().depth = 2;
        item->EditFacts().codec = 0x15001; // MP3
    }
    small->EditFacts().rate = 48000;
    large->EditFacts().rate = 44100;
    EXPECT_GT(TScanItem::CompareByOrder(small.get(), large.get(), 6), 0);
}

TEST(OrientationTest, Options)
{
    struct sCase
    {
        std::uint32_t wa, ha;
        std::int32_t ta;
        std::uint32_t wb, hb;
        std::int32_t tb, option;
        bool expected;
    } const cases[] = {
        {10, 20, 1, 30, 40, 1, 0, true},  {20, 10, 1, 40, 30, 1, 0, true},  {10, 10, 1, 30, 30, 1, 0, true},
        {10, 20, 1, 40, 30, 1, 0, false}, {10, 20, 1, 30, 40, 1, 1, true},  {20, 10, 1, 40, 30, 1, 2, true},
        {1, 1, 5, 1, 1, 5, 3, true},      {1, 1, 1, 1, 1, 1, 4, true},      {1, 1, 8, 1, 1, 8, 5, true},
        {1, 1, 3, 1, 1, 3, 6, true},      {1, 1, 6, 1, 1, 6, 7, true},      {1, 1, 1, 1, 1, 3, 8, true},
        {1, 1, 6, 1, 1, 8, 9, true},      {1, 1, 1, 1, 1, 6, 10, false},    {1, 1, 1, 1, 1, 1, 11, false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(TestOrientation(c.wa, c.ha, c.ta, c.wb, c.hb, c.tb, c.option), c.expected) << c.option;
}

TEST_F(PairTestsTest, IdenticalFilesPairTestOrder)
{
    sCriteria criteria = AllOff(0);
    criteria.FileSize = {0, uPercent, 0, uPercent};
    criteria.bSameContent = true;
    MakeSearch(criteria, false, 0);
    // Different sizes: refused before any content is read (the files do not
    // exist).
    auto a = Item(QStringLiteral("/nowhere"), QStringLiteral("a.bin"), 10);
    auto b = Item(QStringLiteral("/nowhere"), QStringLiteral("b.bin"), 11);
    EXPECT_FALSE(Test2Items(a.get(), b.get(), nullptr));
    EXPECT_TRUE(b->IsWorkable());
    // Equal empty files: equal content with nothing read.
    auto c = Item(QStringLiteral("/nowhere"), QStringLiteral("c.bin"), 0);
    auto d = Item(QStringLiteral("/nowhere"), QStringLiteral("d.bin"), 0);
    EXPECT_TRUE(Test2Items(c.get(), d.get(), nullptr));
}

} // namespace
} // namespace scantest
