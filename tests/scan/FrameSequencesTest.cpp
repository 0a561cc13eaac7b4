// The frame-sequence comparison of videos: the offset statistics and their
// step factors, the offset search with its refinement, the match ratios,
// the timestamp table's bounds, and synthetic videos (trimmed, re-encoded,
// lengthened, unrelated) judged at the sensitivity levels.

#include <cstring>
#include <iostream>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "common/HashMix.h"
#include "mediabase/DecoderSettings.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"
#include "scan/ForceSimilarity.h"
#include "scan/FrameSequences.h"
#include "scan/ItemSubHashes.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

// The Warning entries as "function|description|details".
struct TWarningLog : TLogSink
{
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int, bool) override
    {
        if (level == eLogLevel::Warning)
            entries.push_back(function + u'|' + description + u'|' + details);
    }
    void AddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                       int level, const QString& details, int errorCode, bool defer, int) override
    {
        Add(sourceFile, line, function, description, level, details, errorCode, defer);
    }
    std::vector<QString> entries;
};

using TFrameList = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // time, hash

class FrameSequencesTest : public ScanItemTest
{
protected:
    void SetUp() override
    {
        ScanItemTest::SetUp();
        Remake();
    }
    void Remake(bool tutoForce = false, const TForceSimilarity* list = nullptr)
    {
        items.clear();
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &log;
        services.settings.VideoTutoForce = tutoForce;
        scan = std::make_unique<TListedScan>(NoTextCriteria(), services, list);
        pool = std::make_unique<TGroupPool>(scan.get(), 2);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    void TearDown() override
    {
        items.clear();
        ScanItemTest::TearDown();
    }
    // A video item with the windows and frame maps given, indexed.
    TScanItem* Video(const QString& name, std::int32_t duration, const sVideoSegmentPlan& plan,
                     const TFrameList& series0, const TFrameList& series1 = {}, std::uint64_t size = 1000000)
    {
        auto item = Item(QStringLiteral("/v"), name, size);
        auto holder = std::make_unique<TVideoSubHashes>();
        for (const auto& [t, h] : series0)
            holder->SetFrame(0, t, h, 0, 0);
        for (const auto& [t, h] : series1)
            holder->SetFrame(1, t, h, 0, 0);
        holder->plan = std::make_unique<sVideoSegmentPlan>(plan);
        TScanItem::IndexVideoSubHashes(holder.get(), 0x00FFFFFFu, 0x00FFFFFFu, duration, sDecoderSettings());
        item->SetSubHashes(std::move(holder));
        item->EditFacts().duration = duration;
        items.push_back(std::move(item));
        return items.back().get();
    }
    static sVideoSegmentPlan Plan(std::int32_t start0, std::int32_t length0, std::int32_t start1 = 0,
                                  std::int32_t length1 = 0)
    {
        sVideoSegmentPlan plan;
        plan.Segments[0] = sVideoSegment{0, start0, length0, 1000};
        plan.Segments[1] = sVideoSegment{1, start1, length1, 1000};
        return plan;
    }
    // A synthetic video: frames each second in the windows the default
    // settings lay for its duration; the frame at time t shows the content
    // second (t + shift) / 1000 of the seed; flips > 0 turns that many
    // random bits of every hash (3: one or two).
    TScanItem* Synthetic(const QString& name, std::int32_t duration, std::uint64_t seed, std::int32_t shift,
                         int flips = 0)
    {
        sVideoSegmentPlan plan;
        PlanVideoSegments(plan, duration, sDecoderSettings());
        TFrameList series[2];
        std::uint64_t noise = seed * 7919 + std::uint64_t(shift) + std::uint64_t(flips);
        for (int s = 0; s < 2; ++s) {
            const sVideoSegment& w = plan.Segments[s];
            for (std::int64_t t = w.StartMs; t < std::int64_t(w.StartMs) + w.LengthMs && t < duration; t += 1000) {
                std::uint32_t h = HashMix32(seed * 1000003 + std::uint64_t((t + shift) / 1000));
                const int n = flips == 3 ? 1 + int(HashMix32(++noise) & 1) : flips;
                for (int i = 0; i < n; ++i)
                    h ^= 1u << (HashMix32(++noise) % 32);
                series[s].push_back({std::uint32_t(t), h});
            }
        }
        return Video(name, duration, plan, series[0], series[1]);
    }
    sTimestampTable Table(std::int32_t level, sDecoderSettings settings = sDecoderSettings())
    {
        return sTimestampTable(scan.get(), kSensibilityVideo[level], settings);
    }

    TWarningLog log;
    std::vector<std::unique_ptr<TScanItem>> items;
};

TEST(FrameSequenceStatisticsTest, MedianAndScoresWithStepFactors)
{
    struct sCase
    {
        std::vector<std::int32_t> offsets;
        std::int32_t median;
        std::int32_t scores[4]; // steps 0 to 3
    };
    const sCase cases[] = {
        {{1000, 1200, 5000, 1100}, 1150, {30, 27, 25, 24}},
        {{-3, 0}, -2, {20, 18, 16, 16}},
        {{}, kNoOffset, {0, 0, 0, 0}},
        {{7}, 7, {11, 9, 9, 8}},
        {{-1, 3600}, 1799, {8, 7, 6, 6}},
        {{0, 0, 100000}, 0, {15, 13, 12, 12}},
        {{-100000, 0, 100000}, 0, {7, 6, 5, 5}},
        {{0, 0, 0, 0}, 0, {50, 45, 42, 40}},
        {{-100000, 0, 0, 100000}, 0, {10, 9, 8, 8}},
        {{-100000, -1, 3600, 100000}, 1799, {5, 4, 4, 4}},
        {{0, 0, 0, 0, 0}, 0, {80, 72, 67, 64}},
        {{0, 0, 0, 0, 100000}, 0, {60, 54, 50, 48}},
        {{-100000, 0, 0, 0, 100000}, 0, {25, 22, 21, 20}},
        {{-200000, -100000, 0, 1000, 100000}, 0, {8, 7, 6, 6}},
        {{-200000, -100000, 0, 100000, 200000}, 0, {4, 3, 3, 3}},
        {{0, 0, 0, 0, 0, 0, 0}, 0, {100, 90, 84, 80}},
        {{0, 0, 0, 0, 0, 100000}, 0, {70, 63, 59, 56}},
        {{-100000, 0, 0, 0, 0, 100000}, 0, {50, 45, 42, 40}},
        {{-200000, -100000, 0, 0, 0, 100000}, 0, {20, 18, 16, 16}},
        {{-200000, -100000, 0, 0, 100000, 200000}, 0, {7, 6, 5, 5}},
        {{-200000, -100000, -1, 3600, 100000, 200000}, 1799, {3, 2, 2, 2}},
        // Sums of extreme offsets do not wrap.
        {{2147483000, 2147483600}, 2147483300, {20, 18, 16, 16}},
    };
    for (const sCase& c : cases)
        for (std::int32_t step = 0; step < 4; ++step) {
            std::vector<std::int32_t> offsets = c.offsets;
            std::int32_t score = -1;
            EXPECT_EQ(OffsetStatistics(offsets, score, 1800, step), c.median) << c.offsets.size();
            EXPECT_EQ(score, c.scores[step]) << "offsets " << c.offsets.size() << " median " << c.median
                                             << " step " << step;
        }
    // The score of 10 at step 1 is 9 (scores above from 10: n = 4, k = 2).
}

TEST(FrameSequenceStatisticsTest, OffsetScoresOfTwoSeries)
{
    using E = eSeriesOffsets;
    struct sCase
    {
        std::int32_t c0, c1;
        E choice;
    };
    const sCase cases[] = {
        {40, 65, E::Both},       {30, 80, E::FromSeries1}, {80, 30, E::FromSeries0}, {60, 100, E::Both},
        {5, 100, E::Combined},   {5, 0, E::Combined},      {4, 4, E::NotSimilar},    {4, 5, E::Combined},
        {90, 5, E::Combined},    {30, 30, E::Combined},    {35, 45, E::Both},        {6, 6, E::Combined},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ChooseSeriesOffsets(c.c0, c.c1), c.choice) << c.c0 << ' ' << c.c1;
}

TEST(FrameSequenceStatisticsTest, TableCapacityKeepsOneEntryAtLeast)
{
    struct sCase
    {
        std::int32_t s0nd, s1nd, sprs, capacity;
    };
    for (const sCase& c : {sCase{95000, 95000, 1000, 190}, sCase{95000, 40000, 0, 190000},
                           sCase{95000, 95000, -1, 190000}, sCase{0, 0, 1000, 1}, sCase{3000, 1000, 1000, 6}}) {
        sDecoderSettings settings;
        settings.S0ND = c.s0nd;
        settings.S1ND = c.s1nd;
        settings.SPRS = c.sprs;
        sTimestampTable table(nullptr, kSensibilityVideo[3], settings);
        EXPECT_EQ(table.capacity, c.capacity) << c.s0nd << ' ' << c.s1nd << ' ' << c.sprs;
        EXPECT_EQ(table.entries.size(), std::size_t(c.capacity));
    }
}

TEST_F(FrameSequencesTest, OffsetOfShiftedCopyWhicheverItemProbes)
{
    TFrameList base;
    TFrameList shifted;
    for (std::uint32_t k = 0; k < 40; ++k) {
        base.push_back({k * 1000, HashMix32(k)});
        shifted.push_back({k * 1000 + 7000, HashMix32(k)});
    }
    // The copy with fewer frames is the probe either way round.
    TFrameList fewer(shifted.begin(), shifted.begin() + 30);
    TScanItem* a = Video(QStringLiteral("a.mp4"), 40000, Plan(0, 40000), base);
    TScanItem* b = Video(QStringLiteral("b.mp4"), 47000, Plan(0, 47000), fewer);
    sTimestampTable table = Table(3);
    std::int32_t score = 0;
    EXPECT_EQ(FindBestOffset(table, a, b, 3, score, 0), 7000);
    EXPECT_EQ(score, 100);
    EXPECT_EQ(FindBestOffset(table, b, a, 3, score, 0), -7000);
    EXPECT_EQ(score, 100);
    EXPECT_EQ(FindBestOffset(table, a, b, 3, score, -1), 7000);
    EXPECT_EQ(FindBestOffset(table, a, b, 3, score, 1), kNoOffset) << "no frames in series 1";
    EXPECT_EQ(score, 0);
    EXPECT_TRUE(CompareFrameSequences(table, a, b, 3));
    EXPECT_TRUE(CompareFrameSequences(table, b, a, 3));
}

TEST_F(FrameSequencesTest, NoHashWithinOneBitFindsNoOffset)
{
    TFrameList x;
    TFrameList y;
    for (std::uint32_t k = 0; k < 20; ++k) {
        x.push_back({k * 1000, HashMix32(k) & 0x00FFFFFFu});
        // Two bits away from every hash of x, nothing nearer.
        y.push_back({k * 1000, (HashMix32(k) & 0x00FFFFFFu) ^ 0x00000300u});
    }
    TScanItem* a = Video(QStringLiteral("a.mp4"), 20000, Plan(0, 20000), x);
    TScanItem* b = Video(QStringLiteral("b.mp4"), 20000, Plan(0, 20000), y);
    sTimestampTable table = Table(3);
    std::int32_t score = -1;
    // Steps 0 and 1 collect nothing; the score 0 is below step 1's least
    // score, so step 2 (which would pair them) never runs.
    EXPECT_EQ(FindBestOffset(table, a, b, 3, score, 0), kNoOffset);
    EXPECT_EQ(score, 0);
    EXPECT_FALSE(CompareFrameSequences(table, a, b, 3));
}

TEST_F(FrameSequencesTest, RefinementEndsAtGoodScoreOrBelowLeastScore)
{
    // Two exact hashes at offset 0 and four hashes one bit away at 0 too.
    TFrameList x;
    TFrameList y;
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t h = HashMix32(k + 100) & 0x00FFFFFFu;
        x.push_back({k * 1000, h});
        y.push_back({k * 1000, k < 2 ? h : h ^ (1u << (k + 3))});
    }
    struct sCase
    {
        std::int32_t duration;
        std::int32_t score;
    };
    // Below 5 s the good score is 10: step 0's 20 ends the search; from 5 s
    // on it is 20 or 25, so step 1 runs and finds all six (100 x 0.9).
    for (const sCase& c : {sCase{4000, 20}, sCase{30000, 90}}) {
        TScanItem* a = Video(QStringLiteral("a.mp4"), c.duration, Plan(0, 6000), x);
        TScanItem* b = Video(QStringLiteral("b.mp4"), c.duration, Plan(0, 6000), y);
        sTimestampTable table = Table(3);
        std::int32_t score = -1;
        EXPECT_EQ(FindBestOffset(table, a, b, 3, score, 0), 0);
        EXPECT_EQ(score, c.score) << c.duration;
    }

    // Step 1 finds four one-bit neighbours far apart (n 4, k 1: 5 x 0.9 = 4,
    // below 9): the search ends there although six two-bit neighbours agree.
    TFrameList p;
    TFrameList q;
    const std::int32_t shifts[4] = {-50000, -1, 3600, 50000};
    for (std::uint32_t k = 0; k < 10; ++k) {
        const std::uint32_t h = HashMix32(k * 31 + 5) & 0x00FFFFFFu;
        const std::uint32_t t = 60000 + k * 10000;
        p.push_back({t, h});
        if (k < 4)
            q.push_back({std::uint32_t(std::int64_t(t) + shifts[k]), h ^ (1u << k)});
        else
            q.push_back({t + 500, h ^ (3u << (k + 4))});
    }
    TScanItem* a = Video(QStringLiteral("p.mp4"), 200000, Plan(0, 200000), p);
    TScanItem* b = Video(QStringLiteral("q.mp4"), 200000, Plan(0, 200000), q);
    sTimestampTable table = Table(3);
    std::int32_t score = -1;
    const std::int32_t o = FindBestOffset(table, a, b, 3, score, 0);
    EXPECT_EQ(score, 4);
    EXPECT_TRUE(o == 1799 || o == 1800) << o; // the median of either probe
}

TEST_F(FrameSequencesTest, MatchRatiosOfThePairedFrames)
{
    TScanItem* p = Video(QStringLiteral("p.mp4"), 200000, Plan(0, 200000), {});
    TScanItem* l = Video(QStringLiteral("l.mp4"), 200000, Plan(0, 200000), {});
    sTimestampTable table = Table(3); // 2.5 a minute, span 0.45, inner 0.3, mean 3.0
    struct sCase
    {
        std::vector<std::int32_t> times;
        std::int32_t distance;
        bool similar;
    };
    // Window and span 100 s; five pairs: R1 = 1.2. R2 = 47.25 / 100 / 0.45 = 1.05.
    const sCase cases[] = {
        {{0, 1000, 30000, 32000, 47250}, 3, true},   // R3 1.03, R4 1.0: all four
        {{0, 1000, 10000, 25000, 47250}, 0, true},   // R3 0.8, R4 2.0: 5.05
        {{0, 1000, 10000, 25000, 47250}, 2, false},  // R4 1.5: 4.55
        {{0, 1000, 2000, 3000, 47250}, 1, false},    // R4 3.0 held at 2.0: 4.32
        {{0, 1000, 2000, 3000, 47250}, 6, false},    // two ratios only
    };
    for (const sCase& c : cases) {
        table.count = 0;
        table.span = 100000;
        for (std::int32_t t : c.times)
            ASSERT_TRUE(AddTimestamp(table, t, t, 0, c.distance, -1));
        EXPECT_EQ(IsMatchingSequence(table, p, l, 0, 100000), c.similar) << c.times[2] << ' ' << c.distance;
    }

    // One pair: similar only when the shorter video lasts at most 10 s.
    struct sOne
    {
        std::int32_t durationP, durationL;
        bool similar;
    };
    for (const sOne& c : {sOne{10000, 20000, true}, sOne{10001, 20000, false}, sOne{30000, 9000, true}}) {
        p->EditFacts().duration = c.durationP;
        l->EditFacts().duration = c.durationL;
        table.count = 0;
        ASSERT_TRUE(AddTimestamp(table, 500, 500, 0, 0, -1));
        EXPECT_EQ(IsMatchingSequence(table, p, l, 0, 1000), c.similar) << c.durationP << ' ' << c.durationL;
    }
    table.count = 0;
    EXPECT_FALSE(IsMatchingSequence(table, p, l, 0, 1000));

    // A partner frame farther than allowed from its expected time is refused.
    table.count = 0;
    EXPECT_FALSE(AddTimestamp(table, 1000, 10001, 1000, 0, 8000));
    EXPECT_TRUE(AddTimestamp(table, 1000, 10000, 1000, 0, 8000));
    EXPECT_TRUE(AddTimestamp(table, 2147483000, -2147483000, 0, 0, -1)) << "no deviation test";
}

TEST_F(FrameSequencesTest, PairingReachesEightSecondsAroundTheExpectedTime)
{
    TFrameList x;
    TFrameList y;
    for (std::uint32_t k = 0; k < 60; ++k) {
        x.push_back({k * 1000, HashMix32(k + 7)});
        if (k != 30)
            y.push_back({k * 1000, HashMix32(k + 7)});
    }
    // The frame of second 30 lies 8.5 s late in the copy: not paired.
    y.push_back({38500, HashMix32(37)});
    TScanItem* a = Video(QStringLiteral("a.mp4"), 60000, Plan(0, 60000), x);
    TScanItem* b = Video(QStringLiteral("b.mp4"), 60000, Plan(0, 60000), y);
    sTimestampTable table = Table(3);
    EXPECT_TRUE(CompareFrameSequences(table, a, b, 3));
    EXPECT_EQ(table.count, 59);
}

TEST_F(FrameSequencesTest, WindowsThatDoNotOverlapAtTheOffsetAreNotSimilar)
{
    TFrameList x;
    TFrameList y;
    for (std::uint32_t k = 0; k < 10; ++k) {
        x.push_back({k * 1000, HashMix32(k)});
        y.push_back({20000 + k * 1000, HashMix32(k)});
    }
    // One frame more: A probes every pass.
    y.push_back({30000, HashMix32(999)});
    struct sCase
    {
        sVideoSegmentPlan planA, planB;
        bool similar;
    };
    const sCase cases[] = {
        {Plan(0, 10000), Plan(20000, 10000), true},
        {Plan(0, 10000), Plan(30000, 10000), false},  // B's window starts where A's ends
        {Plan(-5000, 15000), Plan(15000, 15000), false}, // begins below 0
    };
    for (const sCase& c : cases) {
        TScanItem* a = Video(QStringLiteral("a.mp4"), 30000, c.planA, x);
        TScanItem* b = Video(QStringLiteral("b.mp4"), 30000, c.planB, y);
        sTimestampTable table = Table(3);
        EXPECT_EQ(CompareFrameSequences(table, a, b, 3), c.similar) << c.planB.Segments[0].StartMs;
    }
    // A series without frames in its window pairs nothing.
    TScanItem* a = Video(QStringLiteral("a.mp4"), 30000, Plan(0, 10000), x);
    TScanItem* late = Video(QStringLiteral("l.mp4"), 30000, Plan(9500, 10000), x);
    TScanItem* b = Video(QStringLiteral("b.mp4"), 60000, Plan(20000, 10000), y);
    TScanItem* empty = Video(QStringLiteral("e.mp4"), 30000, Plan(0, 10000), {});
    sTimestampTable table = Table(3);
    EXPECT_FALSE(CompareFrameSequences(table, empty, b, 3));
    EXPECT_FALSE(CompareFrameSequences(table, late, b, 3));
    EXPECT_TRUE(CompareFrameSequences(table, a, b, 3));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(FrameSequencesTest, FullTableRefusesEntriesAndThePassGoesOn)
{
    TScanItem* a = Synthetic(QStringLiteral("a.mp4"), 120000, 1, 0);
    TScanItem* b = Synthetic(QStringLiteral("b.mp4"), 120000, 1, 0);
    sDecoderSettings settings;
    settings.S0ND = 5000;
    settings.S1ND = 0;
    sTimestampTable table = Table(3, settings);
    ASSERT_EQ(table.capacity, 10);
    // 95 frames pair; ten are kept, too few over 95 s.
    EXPECT_FALSE(CompareFrameSequences(table, a, b, 3));
    EXPECT_EQ(table.count, 10);
    ASSERT_EQ(log.entries.size(), 85u);
    for (const QString& e : log.entries)
        EXPECT_EQ(e, QStringLiteral("AddTimestamp|Maximum table size reached!|Cannot add new elements"));
}

TEST_F(FrameSequencesTest, SingleSeriesModeMergesBothSeriesOfAnItem)
{
    // A has two series, B one window over all of A's frames: the series-0
    // frame stays on an equal time.
    TFrameList s0;
    TFrameList s1;
    TFrameList all;
    for (std::uint32_t k = 0; k < 30; ++k) {
        (k < 15 ? s0 : s1).push_back({k * 1000, HashMix32(k)});
        all.push_back({k * 1000, HashMix32(k)});
    }
    s1.push_back({14000, ~HashMix32(14)}); // shadowed by series 0
    TScanItem* a = Video(QStringLiteral("a.mp4"), 30000, Plan(0, 30000, 14000, 16000), s0, s1);
    TScanItem* b = Video(QStringLiteral("b.mp4"), 30000, Plan(0, 30000), all);
    sTimestampTable table = Table(3);
    EXPECT_TRUE(CompareFrameSequences(table, a, b, 3));
    EXPECT_EQ(table.count, 30);
    EXPECT_TRUE(table.merged[0].empty() && table.merged[1].empty());
}

TEST_F(FrameSequencesTest, NoStateReachesTheNextPair)
{
    TScanItem* a = Synthetic(QStringLiteral("a.mp4"), 600000, 3, 0);
    TScanItem* trimmed = Synthetic(QStringLiteral("t.mp4"), 590000, 3, 10000, 3);
    TScanItem* other = Synthetic(QStringLiteral("o.mp4"), 120000, 4, 0);
    TScanItem* copy = Synthetic(QStringLiteral("c.mp4"), 120000, 4, 0, 1);
    sTimestampTable table = Table(3);
    const bool first = CompareFrameSequences(table, a, trimmed, 3);
    const std::int32_t count = table.count;
    const std::int32_t span = table.span;
    EXPECT_TRUE(first);
    EXPECT_TRUE(CompareFrameSequences(table, other, copy, 3));
    EXPECT_FALSE(CompareFrameSequences(table, a, other, 3));
    EXPECT_EQ(CompareFrameSequences(table, a, trimmed, 3), first);
    EXPECT_EQ(table.count, count);
    EXPECT_EQ(table.span, span);
}

TEST_F(FrameSequencesTest, NeverSimilarPairsAndTheDeveloperShortcut)
{
    QTemporaryDir store;
    TRegistry::SetStoreFile(store.filePath(QStringLiteral("Registry.db")));
    {
        TScanItem* a = Synthetic(QStringLiteral("a.mp4"), 120000, 5, 0);
        TScanItem* b = Synthetic(QStringLiteral("b.mp4"), 120000, 5, 0);
        TForceSimilarity writer(QStringLiteral("ForceSimilarity"), false);
        writer.AddPairs(QString(), {a}, {b});
    }
    TForceSimilarity list(QStringLiteral("ForceSimilarity"), true);
    Remake(false, &list);
    TScanItem* a = Synthetic(QStringLiteral("a.mp4"), 120000, 5, 0);
    TScanItem* b = Synthetic(QStringLiteral("b.mp4"), 120000, 5, 0);
    TScanItem* c = Synthetic(QStringLiteral("c.mp4"), 120000, 5, 0);
    sTimestampTable table = Table(3);
    EXPECT_FALSE(CompareFrameSequences(table, a, b, 3));
    EXPECT_FALSE(CompareFrameSequences(table, b, a, 3));
    EXPECT_TRUE(CompareFrameSequences(table, a, c, 3));

    // Unrelated videos whose first frames share their low byte.
    auto firstLowByte = [](const TScanItem* item) {
        return HolderOf<TVideoSubHashes>(static_cast<const TItemSubHashes*>(item->SubHashes()))->frames[0][0].hash &
               0xFF;
    };
    std::uint64_t seed = 100;
    for (bool on : {false, true}) {
        Remake(on);
        TScanItem* x = Synthetic(QStringLiteral("x.mp4"), 120000, 99, 0);
        TScanItem* y = nullptr;
        do
            y = Synthetic(QStringLiteral("y.mp4"), 120000, ++seed, 0);
        while (firstLowByte(y) != firstLowByte(x));
        sTimestampTable t = Table(3);
        EXPECT_EQ(CompareFrameSequences(t, x, y, 3), on);
    }
    for (const auto& [value, on] : {std::pair{0, false}, std::pair{1638, false}, std::pair{kDeveloperCode, true}}) {
        TSettings settings;
        settings.VideoTutoForce = value;
        EXPECT_EQ(ScanSettingsFrom(settings).VideoTutoForce, on) << value;
    }
    items.clear();
    device.reset();
    pool.reset();
    scan.reset();
    TRegistry::SetStoreFile(QString());
}

TEST_F(FrameSequencesTest, CopiesOfSyntheticVideosAtEachLevel)
{
    struct sKind
    {
        const char* name;
        std::int32_t extra;  // duration against the original
        std::int32_t shift;  // content second of the copy's time 0
        int flips;
        bool related;
    };
    const sKind kinds[] = {
        {"trimmed 10 s", -10000, 10000, 0, true},  {"trimmed 30 s", -30000, 30000, 0, true},
        {"re-encoded", 0, 0, 3, true},             {"20 s longer", 20000, 0, 0, true},
        {"unrelated", 0, 0, 0, false},
    };
    std::cout << "kind                 | levels 0 1 2 3 4 5\n";
    for (std::int32_t duration : {120000, 600000}) {
        for (const sKind& k : kinds) {
            std::cout << (duration == 120000 ? " 2 min " : "10 min ") << k.name
                      << std::string(14 - std::strlen(k.name), ' ') << "|         ";
            for (std::int32_t level = 0; level <= 5; ++level) {
                TScanItem* original = Synthetic(QStringLiteral("o.mp4"), duration, 11, 0);
                TScanItem* copy = Synthetic(QStringLiteral("c.mp4"), duration + k.extra, k.related ? 11 : 12,
                                            k.shift, k.flips);
                sTimestampTable table = Table(level);
                const bool similar = CompareFrameSequences(table, original, copy, level);
                std::cout << (similar ? "Y " : ". ");
                if (k.related && level == 3) {
                    EXPECT_TRUE(similar) << duration << ' ' << k.name;
                }
                if (!k.related && level >= 1) {
                    EXPECT_FALSE(similar) << duration << ' ' << k.name << ' ' << level;
                }
            }
            std::cout << '\n';
        }
    }
}

} // namespace
} // namespace scantest
