// The final image and audio tests and the degree of similarity: tables of
// distances against the points they give, the variants and negatives, the
// window test of audio fingerprints, the video degree, and pairs the user
// declared never similar.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "platform/Registry.h"
#include "scan/ForceSimilarity.h"
#include "scan/ItemSubHashes.h"

namespace scantest {
namespace {

// n low bits set.
std::uint64_t Bits(int n)
{
    return n >= 64 ? ~0ull : (1ull << n) - 1;
}

class SimilarityVerdictsTest : public ScanItemTest
{
protected:
    void Kind(std::int32_t kind, const TForceSimilarity* list = nullptr)
    {
        device.reset();
        pool.reset();
        scan = std::make_unique<TListedScan>(NoTextCriteria(), Services(), list);
        pool = std::make_unique<TGroupPool>(scan.get(), kind);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    std::unique_ptr<TScanItem> ImageItem(const char* name, std::initializer_list<std::uint64_t> values,
                                         std::uint64_t key)
    {
        auto item = Item(QStringLiteral("/p"), QString::fromLatin1(name), 1000);
        auto holder = std::make_unique<TImageSubHashes>();
        holder->count = std::int32_t(values.size());
        holder->values = std::make_unique<std::uint64_t[]>(values.size());
        std::copy(values.begin(), values.end(), holder->values.get());
        item->SetSubHashes(std::move(holder));
        item->row.keyLo = key;
        item->EditFacts().width = 640;
        item->EditFacts().height = 480;
        return item;
    }
    std::unique_ptr<TScanItem> AudioItem(const char* name, const std::uint32_t (&words)[24])
    {
        auto item = Item(QStringLiteral("/p"), QString::fromLatin1(name), 1000);
        auto holder = std::make_unique<TAudioSubHashes>();
        holder->words = std::make_unique<std::uint32_t[]>(24);
        std::copy(std::begin(words), std::end(words), holder->words.get());
        item->SetSubHashes(std::move(holder));
        item->EditFacts().rate = 44100;
        item->EditFacts().codec = 86017;
        item->EditFacts().audibleDuration = 60000;
        return item;
    }
    static constexpr sImageTestLimits kLimits{12, 8, 24, 4, 10, 5};
};

TEST_F(SimilarityVerdictsTest, ImageDegreeByDistances)
{
    Kind(1);
    struct sCase
    {
        int d0, d1, d34;
        bool sameDims, sameSize;
        std::int32_t degree;
    };
    const sCase cases[] = {
        {0, 0, 0, true, true, 100},   // 20 + 20 + 58 + 2
        {42, 21, 45, false, false, 0}, // beyond every table
        {42, 21, 45, true, false, 1},
        {42, 21, 45, true, true, 2},
        {39, 21, 45, false, false, 1},
        {40, 21, 45, false, false, 0},
        {41, 21, 45, false, false, 0},
        {42, 14, 45, false, false, 6},
        {42, 15, 45, false, false, 3},
        {42, 16, 45, false, false, 1},
        {42, 17, 45, false, false, 0},
        {42, 21, 1, false, false, 56},
        {42, 21, 10, false, false, 45},
        {42, 21, 44, false, false, 0},
    };
    for (const sCase& c : cases) {
        // d34 spread over sub-hashes 3 and 4.
        const int in3 = std::min(c.d34, 64);
        auto master = ImageItem("m.jpg", {0, 0, 0, 0, 0}, 1);
        auto member = ImageItem("a.jpg", {Bits(c.d0), Bits(c.d1), 0, Bits(in3), Bits(c.d34 - in3)}, 2);
        if (!c.sameDims)
            member->EditFacts().width = 641;
        if (!c.sameSize)
            member->size = 999;
        std::int32_t d0 = -1, d1 = -1, d34 = -1;
        EXPECT_EQ(member->GetDegreeOfSimilarity(master.get(), &d0, &d1, &d34), c.degree)
            << c.d0 << " " << c.d1 << " " << c.d34;
        EXPECT_EQ(d0, c.d0);
        EXPECT_EQ(d1, c.d1);
        EXPECT_EQ(d34, c.d34);
    }
    auto bare = Item(QStringLiteral("/p"), QStringLiteral("b.jpg"), 1000);
    auto master = ImageItem("m.jpg", {0, 0, 0, 0, 0}, 1);
    EXPECT_EQ(bare->GetDegreeOfSimilarity(master.get()), -2);
    EXPECT_EQ(master->GetDegreeOfSimilarity(bare.get()), -2);
    EXPECT_EQ(master->GetDegreeOfSimilarity(nullptr), -1);
    Kind(0);
    auto file = Item(QStringLiteral("/p"), QStringLiteral("f.bin"), 1000);
    EXPECT_EQ(file->GetDegreeOfSimilarity(file.get()), -1);
}

TEST_F(SimilarityVerdictsTest, ImageVariantsAndNegatives)
{
    Kind(1);
    const std::uint64_t dct = 0x0F0F0F0F12345678ull;
    // Plain hashes far apart; the larger key's DCT hash equals variant 7 of
    // the other.
    auto large = ImageItem("l.jpg", {0, 0, 0, dct, 0, 1, 2, 3, 4, 5}, 0x9000);
    auto small = ImageItem("s.jpg", {~0ull, ~0ull, ~0ull, 0x5555555555555555ull, 0x3333333333333333ull, 11, 12, dct, 14,
                                     15},
                           0x1000);
    const std::pair<bool, bool> flags[] = {{false, false}, {true, false}, {false, true}};
    const bool expected[] = {false, true, false};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(TScanItem::IsSimilarImage(large.get(), small.get(), kLimits, flags[i].first, flags[i].second, 3),
                  expected[i])
            << i;
        EXPECT_EQ(TScanItem::IsSimilarImage(small.get(), large.get(), kLimits, flags[i].first, flags[i].second, 3),
                  expected[i])
            << i;
    }
    // The variants are the smaller key's: with the keys swapped no variant
    // matches.
    large->row.keyLo = 0x1000;
    small->row.keyLo = 0x9000;
    EXPECT_FALSE(TScanItem::IsSimilarImage(large.get(), small.get(), kLimits, true, false, 3));
    EXPECT_FALSE(TScanItem::IsSimilarImage(small.get(), large.get(), kLimits, true, false, 3));

    // A negative: the DCT hashes share at most VariantMax bits.
    auto positive = ImageItem("p.jpg", {0, 0, 0, dct, ~dct, 0, 0, 0, 0, 0}, 5);
    auto negative = ImageItem("n.jpg", {~0ull, 0x77ull, ~0ull, ~dct ^ Bits(5), dct, 0, 0, 0, 0, 0}, 6);
    EXPECT_FALSE(TScanItem::IsSimilarImage(positive.get(), negative.get(), kLimits, false, false, 3));
    EXPECT_TRUE(TScanItem::IsSimilarImage(positive.get(), negative.get(), kLimits, false, true, 3));
    negative->SubHashes();
    dynamic_cast<TImageSubHashes&>(*negative->SubHashes()).values[3] = ~dct ^ Bits(6);
    EXPECT_FALSE(TScanItem::IsSimilarImage(positive.get(), negative.get(), kLimits, false, true, 3));

    // Equal hashes: similar; five sub-hashes are enough.
    auto same = ImageItem("e.jpg", {0, 0, 0, dct, ~dct}, 7);
    EXPECT_TRUE(TScanItem::IsSimilarImage(positive.get(), same.get(), kLimits, true, true, 3));
}

TEST_F(SimilarityVerdictsTest, AudioDegreeAndWindows)
{
    Kind(3);
    std::uint32_t words[24];
    for (int i = 0; i < 24; ++i)
        words[i] = 0x9E3779B9u * std::uint32_t(i + 1);
    auto a = AudioItem("a.mp3", words);
    auto b = AudioItem("b.mp3", words);
    EXPECT_EQ(b->GetDegreeOfSimilarity(a.get()), 100);
    b->EditFacts().audibleDuration = 80000; // 20 s apart: 10 points
    EXPECT_EQ(b->GetDegreeOfSimilarity(a.get()), 90);

    // Half the 768 bits differ: 47 before the bonuses.
    std::uint32_t half[24];
    for (int i = 0; i < 24; ++i)
        half[i] = i < 12 ? ~words[i] : words[i];
    auto c = AudioItem("c.mp3", half);
    c->size = 1;
    c->EditFacts().rate = 48000;
    c->EditFacts().codec = 1;
    EXPECT_EQ(c->GetDegreeOfSimilarity(a.get()), 47);
    std::uint32_t all[24];
    for (int i = 0; i < 24; ++i)
        all[i] = ~words[i];
    auto d = AudioItem("d.mp3", all);
    d->size = 1;
    d->EditFacts().rate = 48000;
    d->EditFacts().codec = 1;
    EXPECT_EQ(d->GetDegreeOfSimilarity(a.get()), 1) << "at least 1";

    // Window 2 unmatched; window 5 matched through another pair of words.
    std::uint32_t near[24];
    std::copy(std::begin(words), std::end(words), near);
    for (int i = 6; i < 9; ++i)
        near[i] = ~words[i];
    near[15] = words[17] ^ 0x3; // 2 bits from A's word 17
    near[16] = ~words[16];
    near[17] = ~words[17];
    auto e = AudioItem("e.mp3", near);
    EXPECT_FALSE(TScanItem::IsSimilarAudio(a.get(), e.get(), 2, 0));
    EXPECT_TRUE(TScanItem::IsSimilarAudio(a.get(), e.get(), 2, 1));
    EXPECT_FALSE(TScanItem::IsSimilarAudio(a.get(), e.get(), 1, 1)) << "window 5 fails beyond 1 bit";
    EXPECT_TRUE(TScanItem::IsSimilarAudio(a.get(), b.get(), 0, 0));

    auto none = Item(QStringLiteral("/p"), QStringLiteral("n.mp3"), 1000);
    EXPECT_FALSE(TScanItem::IsSimilarAudio(a.get(), none.get(), 32, 8));
    EXPECT_EQ(none->GetDegreeOfSimilarity(a.get()), -2);
}

TEST_F(SimilarityVerdictsTest, VideoDegree)
{
    Kind(2);
    auto make = [this](const char* name) {
        auto item = Item(QStringLiteral("/p"), QString::fromLatin1(name), 1000000);
        item->EditFacts().width = 1280;
        item->EditFacts().height = 720;
        item->EditFacts().codec = 27;
        item->EditFacts().bitrate = 4000000;
        item->EditFacts().depth = 24;
        item->EditFacts().rate = 25000;
        item->EditFacts().subHashCount = 100;
        item->EditFacts().duration = 300000;
        return item;
    };
    auto master = make("m.mp4");
    auto same = make("s.mp4");
    EXPECT_EQ(same->GetDegreeOfSimilarity(master.get()), 100) << "no sub-hashes needed";
    auto other = make("o.mp4");
    other->EditFacts().width = 1920;  // 93
    other->EditFacts().codec = 173;   // -3
    other->EditFacts().depth = 8;     // -3
    other->EditFacts().rate = 24000;  // -2
    other->EditFacts().subHashCount = 130; // -19 at most
    other->EditFacts().duration = 302500;  // -2
    EXPECT_EQ(other->GetDegreeOfSimilarity(master.get()), 64);
    auto far = make("f.mp4");
    far->EditFacts().duration = 500000; // 200 s apart
    EXPECT_EQ(far->GetDegreeOfSimilarity(master.get()), 1);
}

TEST_F(SimilarityVerdictsTest, PairsNeverSimilarFailBothTests)
{
    QTemporaryDir store;
    TRegistry::SetStoreFile(store.filePath(QStringLiteral("Registry.db")));
    Kind(1);
    {
        auto a = ImageItem("a.jpg", {1, 2, 3, 4, 5}, 10);
        auto b = ImageItem("b.jpg", {1, 2, 3, 4, 5}, 20);
        TForceSimilarity writer(QStringLiteral("ForceSimilarity"), false);
        writer.AddPairs(QString(), {b.get()}, {a.get()});
    }
    TForceSimilarity list(QStringLiteral("ForceSimilarity"), true);
    Kind(1, &list);
    auto a = ImageItem("a.jpg", {1, 2, 3, 4, 5}, 10);
    auto b = ImageItem("b.jpg", {1, 2, 3, 4, 5}, 20);
    auto c = ImageItem("c.jpg", {1, 2, 3, 4, 5}, 30);
    EXPECT_FALSE(TScanItem::IsSimilarImage(a.get(), b.get(), kLimits, true, true, 3));
    EXPECT_FALSE(TScanItem::IsSimilarImage(b.get(), a.get(), kLimits, true, true, 3));
    EXPECT_TRUE(TScanItem::IsSimilarImage(a.get(), c.get(), kLimits, true, true, 3));
    // The degree is still shown.
    EXPECT_EQ(a->GetDegreeOfSimilarity(b.get()), 100);
    const std::uint64_t keyA = a->row.keyHi;
    const std::uint64_t keyB = b->row.keyHi;
    a.reset();
    b.reset();
    c.reset();

    // Audio items of the same keys.
    std::uint32_t words[24] = {};
    Kind(3, &list);
    auto x = AudioItem("a.mp3", words);
    auto y = AudioItem("b.mp3", words);
    x->row.keyLo = 10;
    x->row.keyHi = keyA;
    y->row.keyLo = 20;
    y->row.keyHi = keyB;
    EXPECT_FALSE(TScanItem::IsSimilarAudio(x.get(), y.get(), 0, 0));
    y->row.keyLo = 30;
    EXPECT_TRUE(TScanItem::IsSimilarAudio(x.get(), y.get(), 0, 0));
    x.reset();
    y.reset();
    device.reset();
    pool.reset();
    scan.reset();
    TRegistry::SetStoreFile(QString());
}

} // namespace
} // namespace scantest
