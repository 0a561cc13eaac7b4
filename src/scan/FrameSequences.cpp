#include "scan/FrameSequences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fingerprint/BitCount.h"
#include "mediabase/DecoderSettings.h"
#include "platform/LogLevels.h"
#include "scan/ForceSimilarity.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

const sSensibilityVideo kSensibilityVideo[7] = {
    {0x00FFFFFFu, 0x00000FFFu, 5, 0.0f, 0.75f, 0.25f, 0.15f, 1.5f, 4.0f, 60000},
    {0x00FFFFFFu, 0x0000FFFFu, 5, 0.0f, 0.8f, 0.3f, 0.2f, 2.0f, 3.5f, 50000},
    {0x00FFFFFFu, 0x000FFFFFu, 5, 0.0f, 0.85f, 0.35f, 0.25f, 2.5f, 3.0f, 40000},
    {0x00FFFFFFu, 0x00FFFFFFu, 5, 0.0f, 0.88f, 0.45f, 0.3f, 2.5f, 3.0f, 40000},
    {0x00FFFFFFu, 0x0FFFFFFFu, 5, 0.0f, 0.93f, 0.6f, 0.4f, 3.0f, 3.0f, 30000},
    {0x00FFFFFFu, 0x0FFFFFFFu, 4, 0.0f, 0.95f, 0.7f, 0.5f, 3.0f, 3.0f, 20000},
    {0x00FFFFFFu, 0xFFFFFFFFu, 0, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0},
};

namespace {

const QString kUnit = QStringLiteral("ScanFileVideo");

constexpr std::int32_t kOffsetTolerance = 1800; // ms around the median
constexpr std::int64_t kPairReach = 8000;       // ms around the expected time
constexpr std::int32_t kOneFrameLongest = 10000; // ms: one pair suffices up to this duration

// Scores by the number of offsets n (1 to 6 or more) and how many lie near
// the median.
constexpr std::int32_t kScores[6][7] = {
    {0, 11},
    {0, 8, 20},
    {0, 7, 15, 30},
    {0, 5, 10, 30, 50},
    {0, 4, 8, 25, 60, 80},
    {0, 3, 7, 20, 50, 70, 100},
};

// The score times the step's double constant, truncated: the constant is
// m x 2^-53 x 2^e exactly, so the product is formed in integers without
// rounding whatever the target's long double.
std::int32_t ScaledScore(std::int32_t score, std::int32_t step)
{
    static constexpr double kFactors[4] = {1.0, 0.9, 0.85, 0.8};
    if (step <= 0 || step > 3 || score <= 0)
        return score;
    int e = 0;
    const double fraction = std::frexp(kFactors[step], &e); // [0.5, 1)
    const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    const std::uint64_t product = std::uint64_t(score) * mantissa; // < 2^60 for scores up to 100
    const int shift = 53 - e;
    return std::int32_t(shift >= 64 ? 0 : product >> shift);
}

// One refinement record: the least mean duration it serves, then per step
// {Hamming bound, good score, least count, least score}.
struct sRefineStep
{
    std::int32_t bound;
    std::int32_t good;
    std::int32_t minCount;
    std::int32_t minScore;
};
struct sRefineRecord
{
    std::uint32_t minMeanDuration;
    sRefineStep steps[4];
};

constexpr std::uint32_t kMinMeanDuration[6] = {0, 5000, 25000, 50000, 100000, 200000};
constexpr std::int32_t kGoodScore[6] = {10, 20, 25, 25, 25, 25};
// Step-1 least count, step-2 least count, step-2 least score, by row and record.
constexpr std::int32_t kRowValues[6][6][3] = {
    {{0, 0, 9}, {0, 1, 9}, {0, 2, 9}, {1, 2, 9}, {1, 2, 9}, {1, 2, 9}},
    {{0, 0, 9}, {0, 1, 9}, {0, 1, 9}, {1, 2, 9}, {1, 2, 9}, {1, 2, 9}},
    {{0, 0, 9}, {0, 1, 9}, {0, 1, 9}, {1, 2, 9}, {1, 2, 9}, {1, 2, 9}},
    {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}},
    {{0, 0, 9}, {0, 1, 9}, {0, 1, 9}, {1, 1, 9}, {1, 1, 9}, {1, 1, 9}},
    {{0, 0, 9}, {0, 1, 9}, {0, 1, 9}, {0, 1, 9}, {0, 1, 9}, {0, 1, 9}},
};

sRefineRecord RefineRecord(std::int32_t row, std::uint32_t meanDuration)
{
    std::int32_t r = 0;
    for (std::int32_t i = 5; i > 0; --i)
        if (kMinMeanDuration[i] <= meanDuration) {
            r = i;
            break;
        }
    const std::int32_t* v = kRowValues[row][r];
    const std::int32_t good = kGoodScore[r];
    return sRefineRecord{kMinMeanDuration[r],
                         {{0, good, 0, 0}, {2, good, v[0], 9}, {3, good, v[1], v[2]}, {4, good, -1, -1}}};
}

std::int32_t LevelClass(std::int32_t level)
{
    return level <= 0 ? 2 : level == 1 ? 1 : 0;
}

const TVideoSubHashes* VideoOf(const TScanItem* item)
{
    return item != nullptr ? HolderOf<TVideoSubHashes>(static_cast<const TItemSubHashes*>(item->SubHashes()))
                           : nullptr;
}

const TVideoSubHashes::TIndex* IndexOf(const TVideoSubHashes* video, int m)
{
    static const TVideoSubHashes::TIndex kEmpty;
    return video->index[m] != nullptr ? video->index[m].get() : &kEmpty;
}

bool HasSeries1(const TVideoSubHashes* video)
{
    return video->plan->Segments[1].LengthMs != 0;
}

// The tie-breaks of the probe after the count: shorter, smaller, smaller low
// key half; else b.
bool ProbeIsA(std::size_t countA, std::size_t countB, const TScanItem* a, const TScanItem* b)
{
    if (countA != countB)
        return countA < countB;
    const auto durationA = std::uint32_t(a->Facts().duration);
    const auto durationB = std::uint32_t(b->Facts().duration);
    if (durationA != durationB)
        return durationA < durationB;
    const std::int64_t sizeA = a->ContentSize();
    const std::int64_t sizeB = b->ContentSize();
    if (sizeA != sizeB)
        return sizeA < sizeB;
    return a->row.keyLo < b->row.keyLo;
}

std::int32_t ClampOffset(std::int64_t v)
{
    // The sentinel stays out of the collected offsets.
    return std::int32_t(std::clamp<std::int64_t>(v, -std::int64_t(kNoOffset), std::int64_t(kNoOffset) - 1));
}

// Collects, for each unique probe hash, the offset of the partner's equal
// hash (step 0) or of its first nearest hash below the bound.
void CollectOffsets(std::vector<std::int32_t>& offsets, const TVideoSubHashes::TIndex& probe,
                    const TVideoSubHashes::TIndex& partner, std::int32_t step, std::int32_t bound)
{
    if (step == 0) {
        for (const sVideoKeyIndexEntry& e : probe) {
            auto it = std::lower_bound(partner.begin(), partner.end(), e.masked,
                                       [](const sVideoKeyIndexEntry& x, std::uint32_t m) { return x.masked < m; });
            if (it != partner.end() && it->masked == e.masked)
                offsets.push_back(ClampOffset(std::int64_t(it->key) - std::int64_t(e.key)));
        }
        return;
    }
    for (const sVideoKeyIndexEntry& e : probe) {
        std::int32_t best = bound;
        const sVideoKeyIndexEntry* kept = nullptr;
        for (const sVideoKeyIndexEntry& f : partner) {
            const auto d = std::int32_t(BitCount32(e.masked ^ f.masked));
            if (d == 0) {
                kept = &f;
                break;
            }
            if (d < best) {
                best = d;
                kept = &f;
            }
        }
        if (kept != nullptr)
            offsets.push_back(ClampOffset(std::int64_t(kept->key) - std::int64_t(e.key)));
    }
}

using TFrames = TVideoSubHashes::TFrames;

TFrames::const_iterator FirstAtOrAfter(const TFrames& frames, std::int64_t time)
{
    if (time <= 0)
        return frames.begin();
    if (time > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return frames.end();
    return std::lower_bound(frames.begin(), frames.end(), std::uint32_t(time),
                            [](const sVideoFrame& f, std::uint32_t t) { return f.key < t; });
}

// Series 0 and series 1 in one map; on an equal time the series-0 frame.
void MergeSeries(const TVideoSubHashes* video, TFrames& out)
{
    out.clear();
    const TFrames& s0 = video->frames[0];
    const TFrames& s1 = video->frames[1];
    auto i = s0.begin();
    auto j = s1.begin();
    while (i != s0.end() || j != s1.end()) {
        if (j == s1.end() || (i != s0.end() && i->key <= j->key)) {
            if (j != s1.end() && i->key == j->key)
                ++j;
            out.push_back(*i++);
        } else {
            out.push_back(*j++);
        }
    }
}

// One pass: pairs the frames of the two maps at offset os (B against A)
// within the windows of series s and judges the pairing.
bool RunPass(sTimestampTable& table, const TScanItem* a, const TScanItem* b, const TFrames& framesA,
             const TFrames& framesB, const sVideoSegment& windowA, const sVideoSegment& windowB, std::int32_t os)
{
    table.count = 0;
    const bool aProbes = ProbeIsA(framesA.size(), framesB.size(), a, b);
    const TScanItem* p = aProbes ? a : b;
    const TScanItem* l = aProbes ? b : a;
    const TFrames& fp = aProbes ? framesA : framesB;
    const TFrames& fl = aProbes ? framesB : framesA;
    const sVideoSegment& wp = aProbes ? windowA : windowB;
    const sVideoSegment& wl = aProbes ? windowB : windowA;
    const std::int64_t o = aProbes ? std::int64_t(os) : -std::int64_t(os);

    const std::int64_t pStart = wp.StartMs;
    const std::int64_t pEnd = pStart + wp.LengthMs;
    const std::int64_t lStart0 = wl.StartMs;
    const std::int64_t lEnd0 = lStart0 + wl.LengthMs;
    const std::int64_t wStart = std::max(pStart, lStart0 - o);
    const std::int64_t wEnd = std::min(pEnd, lEnd0 - o);
    if (wStart >= wEnd || wStart < 0 || wEnd < 0 || wEnd > std::numeric_limits<std::int32_t>::max())
        return false;
    const std::int64_t lStart = std::max(lStart0, pStart + o);
    const std::int64_t lEnd = std::min(lEnd0, pEnd + o);

    const auto pFirst = FirstAtOrAfter(fp, wStart);
    const auto lFirst = FirstAtOrAfter(fl, lStart);
    if (pFirst == fp.end() || lFirst == fl.end())
        return false;
    auto pLast = FirstAtOrAfter(fp, wEnd);
    if (pLast == fp.end())
        pLast = fp.end() - 1;
    auto lLast = FirstAtOrAfter(fl, lEnd);
    if (lLast == fl.end())
        lLast = fl.end() - 1;
    const std::int64_t span = std::max(std::int64_t(pLast->key) - std::int64_t(pFirst->key),
                                       std::int64_t(lLast->key) - std::int64_t(lFirst->key));
    table.span = std::int32_t(std::clamp<std::int64_t>(span, 0, std::numeric_limits<std::int32_t>::max()));

    const std::int32_t maxHamming = table.level.iMaxHamming;
    for (auto f = pFirst; f <= pLast; ++f) {
        const std::int64_t e = std::int64_t(f->key) + o;
        const std::int64_t lo = std::max(lStart, e - kPairReach);
        const std::int64_t hi = std::min(lEnd, e + kPairReach);
        if (lo > hi)
            continue;
        auto g = FirstAtOrAfter(fl, lo);
        auto gLast = FirstAtOrAfter(fl, hi);
        if (gLast == fl.end())
            gLast = fl.end() - 1;
        const sVideoFrame* best = nullptr;
        std::int64_t bestD = std::numeric_limits<std::int64_t>::max();
        std::int32_t bestDistance = 0;
        for (; g != fl.end() && g <= gLast; ++g) {
            const auto distance = std::int32_t(BitCount32(f->hash ^ g->hash));
            if (distance > maxHamming)
                continue;
            const std::int64_t d = std::llabs(std::int64_t(g->key) - e);
            if (d >= bestD)
                break;
            best = &*g;
            bestD = d;
            bestDistance = distance;
            if (d == 0)
                break;
        }
        if (best != nullptr)
            AddTimestamp(table, std::int32_t(f->key), std::int32_t(best->key), std::int32_t(o), bestDistance,
                         std::int32_t(kPairReach));
    }
    return IsMatchingSequence(table, p, l, std::int32_t(wStart), std::int32_t(wEnd));
}

bool OffsetTooLarge(std::int32_t o, const sSensibilityVideo& level)
{
    return o == kNoOffset || std::llabs(std::int64_t(o)) > std::int64_t(level.iMaxOffset);
}

} // namespace

sTimestampTable::sTimestampTable(const TScanContext* scan_, const sSensibilityVideo& level_,
                                 const sDecoderSettings& settings)
    : scan(scan_), level(level_)
{
    const std::int64_t step = std::max(settings.SPRS, 1);
    const std::int64_t widest = std::max<std::int64_t>(std::max(settings.S0ND, settings.S1ND), 0);
    capacity = std::int32_t(std::clamp<std::int64_t>(2 * widest / step, 1, 1 << 20));
    entries.resize(std::size_t(capacity));
}

std::int32_t OffsetStatistics(std::vector<std::int32_t>& offsets, std::int32_t& score, std::int32_t tolerance,
                              std::int32_t step)
{
    const std::size_t n = offsets.size();
    if (n == 0) {
        score = 0;
        return kNoOffset;
    }
    std::int32_t median = offsets[0];
    if (n > 1) {
        if (n >= 3)
            std::sort(offsets.begin(), offsets.end());
        if (n % 2 == 1)
            median = offsets[n / 2];
        else // shifted with sign: toward minus infinity
            median = std::int32_t((std::int64_t(offsets[n / 2]) + std::int64_t(offsets[n / 2 - 1])) >> 1);
    }
    std::size_t k = 0;
    for (std::int32_t o : offsets)
        if (std::llabs(std::int64_t(o) - std::int64_t(median)) <= std::int64_t(tolerance))
            ++k;
    const std::size_t row = std::min<std::size_t>(n, 6) - 1;
    score = ScaledScore(kScores[row][std::min<std::size_t>(k, 6)], step);
    return median;
}

std::int32_t FindBestOffset(sTimestampTable& table, const TScanItem* a, const TScanItem* b, std::int32_t level,
                            std::int32_t& score, std::int32_t series)
{
    score = 0;
    const TVideoSubHashes* va = VideoOf(a);
    const TVideoSubHashes* vb = VideoOf(b);
    if (va == nullptr || vb == nullptr)
        return kNoOffset;
    const std::size_t uniqueA = IndexOf(va, 0)->size() + IndexOf(va, 1)->size();
    const std::size_t uniqueB = IndexOf(vb, 0)->size() + IndexOf(vb, 1)->size();
    const bool aProbes = ProbeIsA(uniqueA, uniqueB, a, b);
    const TVideoSubHashes* vp = aProbes ? va : vb;
    const TVideoSubHashes* vl = aProbes ? vb : va;
    const std::uint32_t meanDuration = (std::uint32_t(a->Facts().duration) + std::uint32_t(b->Facts().duration)) / 2;
    const std::int32_t row = LevelClass(level) + (series >= 0 ? 3 : 0);
    const sRefineRecord record = RefineRecord(row, meanDuration);
    const int first = series >= 0 ? std::min(series, 1) : 0;
    const int last = series >= 0 ? std::min(series, 1) : 1;

    std::vector<std::int32_t>& offsets = table.offsets;
    std::int32_t median = kNoOffset;
    for (std::int32_t step = 0; step <= 3; ++step) {
        if (step > 0) {
            const sRefineStep& done = record.steps[step - 1];
            if (score >= done.good || std::uint32_t(offsets.size()) < std::uint32_t(done.minCount) ||
                score < done.minScore)
                break;
        }
        offsets.clear();
        for (int m = first; m <= last; ++m)
            CollectOffsets(offsets, *IndexOf(vp, m), *IndexOf(vl, m), step, record.steps[step].bound);
        median = OffsetStatistics(offsets, score, kOffsetTolerance, step);
    }
    return median == kNoOffset || aProbes ? median : -median;
}

bool AddTimestamp(sTimestampTable& table, std::int32_t t, std::int32_t tL, std::int32_t o, std::int32_t distance,
                  std::int32_t maxDeviation)
{
    if (table.count >= table.capacity) {
        ScanLog(table.scan, kUnit, __LINE__, QStringLiteral("AddTimestamp"), QStringLiteral("Maximum table size reached!"),
                eLogLevel::Warning, QStringLiteral("Cannot add new elements"));
        return false;
    }
    if (maxDeviation != -1 &&
        std::llabs(std::int64_t(tL) - std::int64_t(t) - std::int64_t(o)) > std::int64_t(maxDeviation))
        return false;
    table.entries[std::size_t(table.count++)] = sTimestampEntry{t, distance};
    return true;
}

bool IsMatchingSequence(const sTimestampTable& table, const TScanItem* probe, const TScanItem* partner,
                        std::int32_t wStart, std::int32_t wEnd)
{
    const std::int32_t n = table.count;
    if (n <= 0)
        return false;
    if (n == 1)
        return std::min(std::uint32_t(probe->Facts().duration), std::uint32_t(partner->Facts().duration)) <
               std::uint32_t(kOneFrameLongest + 1);
    using Real = long double;
    const auto time = [&table](std::int32_t i) { return Real(table.entries[std::size_t(i)].time); };
    const Real window = Real(std::int64_t(wEnd) - std::int64_t(wStart));
    const Real span = Real(table.span);
    const sSensibilityVideo& level = table.level;
    // A ratio over an empty window or span, or against a factor of 0, counts
    // as not reached.
    const auto ratio = [](Real value, Real over, float factor) {
        return over > 0 && factor > 0 ? value / over / Real(factor) : Real(0);
    };
    const Real r1 = ratio(Real(n) * 1000 * 60, window, level.fMatchesPerMinute);
    const Real r2 = ratio(time(n - 1) - time(0), span, level.fSpanRatio);
    Real gap = 0;
    if (n == 2)
        gap = time(1) - time(0);
    else if (n == 3)
        gap = std::max(time(1) - time(0), time(2) - time(1));
    else
        gap = time(n - 2) - time(1);
    const Real r3 = ratio(gap, span, level.fInnerSpanRatio);
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < n; ++i)
        sum += table.entries[std::size_t(i)].distance;
    Real r4 = 2;
    if (sum != 0)
        r4 = std::min(Real(level.fMeanHamming) / (Real(sum) / Real(n)), Real(2));
    const int k = (r1 >= 1) + (r2 >= 1) + (r3 >= 1) + (r4 >= 1);
    if (k == 4)
        return true;
    return k == 3 && r1 + r2 + r3 + r4 >= 5;
}

eSeriesOffsets ChooseSeriesOffsets(std::int32_t c0, std::int32_t c1)
{
    if (c0 < 5)
        return c1 < 5 ? eSeriesOffsets::NotSimilar : eSeriesOffsets::Combined;
    if (c0 == 5 || c1 <= 5)
        return eSeriesOffsets::Combined;
    const std::int32_t d0 = c0 - 50;
    const std::int32_t d1 = c1 - 50;
    if ((c0 >= 50 && c1 >= 50) || d0 * d0 + d1 * d1 <= 625)
        return eSeriesOffsets::Both;
    if (c0 < 50 && c1 < 50)
        return eSeriesOffsets::Combined;
    return c0 >= 50 ? eSeriesOffsets::FromSeries0 : eSeriesOffsets::FromSeries1;
}

bool CompareFrameSequences(sTimestampTable& table, const TScanItem* a, const TScanItem* b, std::int32_t level)
{
    const TVideoSubHashes* va = VideoOf(a);
    const TVideoSubHashes* vb = VideoOf(b);
    if (va == nullptr || vb == nullptr || va->plan == nullptr || vb->plan == nullptr)
        return false;
    const bool twoSeries = HasSeries1(va) && HasSeries1(vb);

    const TScanContext* scan = a->Scan();
    if (scan != nullptr && scan->Services.settings.VideoTutoForce && !va->frames[0].empty() &&
        !vb->frames[0].empty() && (va->frames[0].front().hash & 0xFF) == (vb->frames[0].front().hash & 0xFF))
        return true;
    if (IsNeverSimilarPair(a, b))
        return false;

    const sSensibilityVideo& lv = table.level;
    if (!twoSeries) {
        std::int32_t score = 0;
        const std::int32_t o = FindBestOffset(table, a, b, level, score, 0);
        if (score < 10 || OffsetTooLarge(o, lv))
            return false;
        const TFrames* fa = &va->frames[0];
        const TFrames* fb = &vb->frames[0];
        if (HasSeries1(va)) {
            MergeSeries(va, table.merged[0]);
            fa = &table.merged[0];
        }
        if (HasSeries1(vb)) {
            MergeSeries(vb, table.merged[1]);
            fb = &table.merged[1];
        }
        const bool similar = RunPass(table, a, b, *fa, *fb, va->plan->Segments[0], vb->plan->Segments[0], o);
        // The merged maps keep their room for the next pair, not their frames.
        table.merged[0].clear();
        table.merged[1].clear();
        return similar;
    }

    std::int32_t c0 = 0;
    std::int32_t c1 = 0;
    std::int32_t o0 = FindBestOffset(table, a, b, level, c0, 0);
    if (OffsetTooLarge(o0, lv))
        return false;
    std::int32_t o1 = FindBestOffset(table, a, b, level, c1, 1);
    if (OffsetTooLarge(o1, lv))
        return false;
    const eSeriesOffsets choice = ChooseSeriesOffsets(c0, c1);
    if (choice == eSeriesOffsets::NotSimilar)
        return false;
    if (choice == eSeriesOffsets::FromSeries0)
        o1 = o0;
    else if (choice == eSeriesOffsets::FromSeries1)
        o0 = o1;
    const bool combined = choice == eSeriesOffsets::Combined;
    if (combined) {
        std::int32_t c = 0;
        const std::int32_t o = FindBestOffset(table, a, b, level, c, -1);
        if (c < 20)
            return false;
        o0 = o1 = o;
    }
    if (!RunPass(table, a, b, va->frames[0], vb->frames[0], va->plan->Segments[0], vb->plan->Segments[0], o0))
        return false;
    return RunPass(table, a, b, va->frames[1], vb->frames[1], va->plan->Segments[1], vb->plan->Segments[1], o1);
}
