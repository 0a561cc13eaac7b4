// The audio pool: the fingerprint and stream facts of each recording, and
// the grouping of recordings whose fingerprints match.

#include "scan/ScanFileAudio.h"

#include <algorithm>
#include <bit>
#include <exception>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ContentHash.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"
#include "startup/CrashFiles.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileAudio");

constexpr std::int32_t kWords = TAudioSubHashes::kWords;
// Files under this size are hashed whole, so that a copy of an analysed
// file takes its fingerprint without decoding.
constexpr std::int64_t kSmallFile = 1024000;

const std::uint32_t* AudioOf(const TScanItem* item)
{
    const auto* audio = HolderOf<TAudioSubHashes>(item->SubHashes());
    return audio != nullptr ? audio->words.get() : nullptr;
}

TScanFileAudioTh& AudioWorker(TPoolWorker& worker)
{
    return dynamic_cast<TScanFileAudioTh&>(worker);
}

// smaller / larger in extended precision, 1 when the larger is 0; fails
// when the level's single-precision figure lies above it.
template <typename T>
bool RatioBelow(float figure, T a, T b)
{
    const T larger = std::max(a, b);
    const long double ratio = larger == 0 ? 1.0L : static_cast<long double>(std::min(a, b)) / larger;
    return static_cast<long double>(figure) > ratio;
}

} // namespace

// SizeRatioMin, NumKeyWords, KeyMask, MaxWordDistance, MaxFailedSegments,
// DurationRatioMin.
const sSensibilityAudio kAudioLevels[7] = {
    {0.0f, 8, 0x0000, 8, 1, 0.7f}, {0.0f, 8, 0x001F, 7, 0, 0.7f}, {0.0f, 8, 0x01FF, 6, 0, 0.7f},
    {0.0f, 8, 0xFFFF, 5, 0, 0.8f}, {0.0f, 6, 0xFFFF, 3, 0, 0.8f}, {0.0f, 4, 0xFFFF, 1, 0, 0.9f},
    {1.0f, 1, 0xFFFF, 0, 0, 1.0f},
};

__attribute__((target_clones("popcnt", "default"))) bool AudioWordsMatch(const std::uint32_t* x,
                                                                       const std::uint32_t* y,
                                                                       std::int32_t maxDistance,
                                                                       std::int32_t maxFailed)
{
    std::int32_t failures = 0;
    for (std::int32_t w = 0; w < kWords; w += 3) {
        const std::uint32_t a0 = x[w];
        const std::uint32_t a1 = x[w + 1];
        const std::uint32_t a2 = x[w + 2];
        bool matched = false;
        for (std::int32_t j = 0; j < 3 && !matched; ++j) {
            const std::uint32_t b = y[w + j];
            matched = std::popcount(a0 ^ b) <= maxDistance || std::popcount(a1 ^ b) <= maxDistance
                      || std::popcount(a2 ^ b) <= maxDistance;
        }
        if (!matched && ++failures > maxFailed)
            return false;
    }
    return true;
}

// --- The pool -------------------------------------------------------------------------------

TScanFileAudio::TScanFileAudio(TScanContext* scan)
    : TWorkerPool(scan, 3, false)
    , level_(std::clamp<std::int32_t>(scan->Criteria.Sensibility, 0, 6))
{
    std::copy(std::begin(kAudioLevels), std::end(kAudioLevels), levels);
    subHashIndex = std::make_unique<sSubHashIndex>(1);
}

TScanFileAudio::~TScanFileAudio()
{
    StopFiler();
    FreeSubHashIndex();
}

void TScanFileAudio::FreeSubHashIndex()
{
    subHashIndex.reset();
    packed_ = {};
    metBy_ = {};
}

void TScanFileAudio::EndStep()
{
    TWorkerPool::EndStep();
    // The filing is over: what the main thread has still to make refers to
    // items and groups, never to the index.
    FreeSubHashIndex();
}

std::size_t TScanFileAudio::IndexBytes() const
{
    return (subHashIndex ? subHashIndex->MemoryBytes() : 0) + packed_.capacity() * sizeof(std::uint32_t)
           + metBy_.capacity() * sizeof(std::uint32_t);
}

std::uint16_t TScanFileAudio::KeyMask() const
{
    return scan->Params.SpeedVsAccuracy ? levels[level_].KeyMask : std::uint16_t(0);
}

void TScanFileAudio::ItemKeys(const TScanItem* item, std::uint16_t mask, std::vector<std::uint16_t>& keys) const
{
    keys.clear();
    const std::uint32_t* words = AudioOf(item);
    if (words == nullptr)
        return;
    const std::int32_t n = std::min(levels[level_].NumKeyWords, kWords);
    for (std::int32_t w = 0; w < n; ++w)
        keys.push_back(std::uint16_t(words[w] & mask));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

bool TScanFileAudio::TestPair(const TScanItem* a, const TScanItem* b, float sizeRatioMin,
                              float durationRatioMin) const
{
    const sCriteria& criteria = scan->Criteria;
    if (criteria.bCompareContent) {
        if (sizeRatioMin != 0.0f && RatioBelow<std::int64_t>(sizeRatioMin, a->ContentSize(), b->ContentSize()))
            return false;
        if (scan->Params.CompareDurationAudio
            && RatioBelow<std::uint32_t>(durationRatioMin, std::uint32_t(a->Facts().audibleDuration),
                                         std::uint32_t(b->Facts().audibleDuration)))
            return false;
    }
    if (criteria.bPropertiesCriteria && !TScanItem::TestPropertiesCriteria(a, b))
        return false;
    if (criteria.AudioMetadataExt != nullptr && !TScanItem::TestMetadataCriteria(a, b))
        return false;
    return TScanItem::TestAudioInfo(a, b);
}

void TScanFileAudio::ScanBucket(const sSubHashBucket& bucket, const TScanItem* d, const std::uint32_t* dWords)
{
    const sSensibilityAudio& level = levels[level_];
    const std::size_t n = bucket.items.size();
    const std::uint64_t* slots = bucket.words.data();
    TScanItem* const* items = bucket.items.data();
    const std::uint32_t* packed = packed_.data();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t slot = slots[i];
        // A candidate filed under two of d's keys is tested once.
        if (metBy_[slot] == newcomer_)
            continue;
        metBy_[slot] = newcomer_;
        ++pairsTested;
        if (!AudioWordsMatch(dWords, packed + slot * kWords, level.MaxWordDistance, level.MaxFailedSegments))
            [[likely]] continue;
        TScanItem* c = items[i];
        if (c == nullptr || c == d || !TestPair(d, c, level.SizeRatioMin, level.DurationRatioMin))
            continue;
        (filed.Grouped(c) ? grouped_ : free_).push_back(c);
    }
}

bool TScanFileAudio::CandidateReady(TScanItem* c)
{
    ++finalTests;
    if (c->LoadSubHashes(kWords) != -1)
        return true;
    Log(__LINE__, QStringLiteral("ManageItems"), QStringLiteral("Wrong number of SubHash"), eLogLevel::Warning,
        c->ToText(2) + QStringLiteral("\r\nNumSubHash=") + QStringLiteral("-1") + QStringLiteral(" Expected=")
            + QString::number(kWords));
    return false;
}

void TScanFileAudio::FileRange(const sItemRange& range, sFiling& filing)
{
    if (!subHashIndex)
        subHashIndex = std::make_unique<sSubHashIndex>(1);
    const sSensibilityAudio& level = levels[level_];
    const std::uint16_t mask = KeyMask();
    for (std::int32_t i = range.first; range.items != nullptr && i <= range.last && !filing.Stopped(); ++i) {
        TScanItem* d = (*range.items)[std::size_t(i)].get();
        if (d == nullptr || filed.Grouped(d) || !d->IsWorkable())
            continue;
        ItemKeys(d, mask, keys_);
        // Without a fingerprint: no key, never filed.
        if (keys_.empty())
            continue;
        grouped_.clear();
        free_.clear();
        // d's slot: its words packed after the earlier items'.
        const std::uint64_t slot = metBy_.size();
        const std::uint32_t* words = AudioOf(d);
        packed_.insert(packed_.end(), words, words + kWords);
        // Every slot below is met at most once with d.
        if (++newcomer_ == 0) {
            std::fill(metBy_.begin(), metBy_.end(), 0u);
            newcomer_ = 1;
        }
        metBy_.push_back(newcomer_);
        const std::uint32_t* dWords = packed_.data() + slot * kWords;
        for (std::uint16_t key : keys_)
            if (const sSubHashBucket* bucket = subHashIndex->Find(key))
                ScanBucket(*bucket, d, dWords);
        // The first group that matches takes d.
        for (TScanItem* c : grouped_) {
            if (!CandidateReady(c))
                continue;
            if (TScanItem::IsSimilarAudio(d, c, level.MaxWordDistance, level.MaxFailedSegments)) {
                filed.Join(c, d, filing);
                break;
            }
        }
        std::int32_t own = filed.GroupOf(d);
        const bool joined = own >= 0;
        for (TScanItem* c : free_) {
            if (!CandidateReady(c))
                continue;
            if (!TScanItem::IsSimilarAudio(d, c, level.MaxWordDistance, level.MaxFailedSegments))
                continue;
            if (own < 0)
                own = filed.Make(d, c, filing);
            else
                filed.Add(own, c, joined, filing);
        }
        for (std::uint16_t key : keys_)
            AddToSubHashIndex(*subHashIndex, key, d, &slot);
        d->SubHashes()->filed = true;
    }
    grouped_.clear();
    free_.clear();
}

// --- The worker ---------------------------------------------------------------------------

TScanFileAudioTh::TScanFileAudioTh(TScanFileAudio* pool, std::int32_t index)
    : TMediaPoolWorker(pool, index)
{
}

TScanFileAudioTh::~TScanFileAudioTh() = default;

TAudioInfoData& TScanFileAudioTh::AudioInfo()
{
    if (!audioInfo_) {
        audioInfo_ = std::make_unique<TAudioInfoData>(TerminatedFlag());
        scan_->HandToDecoder(audioInfo_->AVcodec());
    }
    return *audioInfo_;
}

void TScanFileAudioTh::Body()
{
    AudioInfo();
    TMediaPoolWorker::Body();
}

TPoolWorker* TScanFileAudio::MakeMediaWorker(std::int32_t index)
{
    return TThread::Create<TScanFileAudioTh>(this, index).release();
}

// --- Fingerprints -------------------------------------------------------------------------

void TScanFileAudio::RetrieveData(TPoolWorker& poolWorker, TScanItem* item)
{
    TScanFileAudioTh& worker = AudioWorker(poolWorker);
    const bool verbose = scan->LogWants(eLogLevel::Verbose);
    if (verbose)
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("Begin processing file"), eLogLevel::Verbose,
            item->ToText(2));
    // The stored fingerprint; the item leaves the search when the table
    // holds too few words.
    auto load = [&] {
        const std::int32_t loaded = item->LoadSubHashes(kWords);
        if (loaded > 0)
            cached.fetch_add(1);
        if (loaded != -1)
            return;
        item->SetState(3);
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("Wrong number of SubHash"), eLogLevel::Warning,
            item->ToText(2) + QStringLiteral("\r\nNumSubHash=") + QStringLiteral("-1") + QStringLiteral(" Expected=")
                + QString::number(kWords));
    };
    if (item->rowOffset != 0 && item->Facts().subHashCount != 0) {
        load();
    } else if (scan->Database() == nullptr) {
        // Without a cache the sound is decoded each time.
        RequireAnalysisCopy(item, worker.TerminatedFlag(), failed);
        item->AllocSubHashArray(kWords);
        CalculateHash(worker, item);
    } else {
        bool stopped = false;
        HashWithRowHeld(item, kUnit, __LINE__, QStringLiteral("Exception"), [&] {
            if (item->Facts().subHashCount != 0) {
                load();
                return;
            }
            RequireAnalysisCopy(item, worker.TerminatedFlag(), failed);
            bool copied = false;
            if (scan->Services.settings.Crc2Recopy) {
                if (!item->row.hasHash2 && item->ContentSize() < kSmallFile)
                    ComputeContentLevel(item, 12, 100, worker.TerminatedFlag());
                if ((stopped = worker.Terminated()))
                    return;
                if (const RowId other = item->FindSameContentRow()) {
                    item->CopyCacheFromRow(other);
                    // A copy whose rows are missing leaves nothing: the file
                    // is decoded then.
                    copied = AudioOf(item) != nullptr;
                    sameContentCopies.fetch_add(copied ? 1 : 0);
                }
            }
            if (!copied) {
                item->AllocSubHashArray(kWords);
                CalculateHash(worker, item);
            }
        });
        if (stopped)
            return;
    }
    if (verbose)
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("End processing file"), eLogLevel::Verbose,
            item->ToText(2));
}

bool TScanFileAudio::ReadsItemFile(TScanItem* item)
{
    return MediaHashReadsFile(item, scan->Services.settings.Crc2Recopy);
}

void TScanFileAudio::CalculateHash(TScanFileAudioTh& worker, TScanItem* item)
{
    // Recorded whatever the crash mode: a decoder fault ends the process, and
    // the next start finds the file in the list.
    const QString record = item->ToText(1);
    TCrashFiles* crashFiles = scan->Services.crashFiles;
    if (crashFiles != nullptr)
        crashFiles->AddProcessingFile(record, true);
    auto* audio = HolderOf<TAudioSubHashes>(item->SubHashes());
    try {
        if (scan->Services.onAudioDecode)
            scan->Services.onAudioDecode(item->GetItemPathFilename());
        TAudioStreamInfo info;
        const std::int32_t decoding = worker.AudioInfo().CalculateHash(&info, item, false);
        if (worker.Terminated()) {
            // A stop is no fault of the file: nothing is kept or written.
            if (audio != nullptr)
                audio->words.reset();
        } else {
            sItemFacts& facts = item->EditFacts();
            if (info.Error != 0) {
                // The fingerprint's refusals and the decoder's failures are
                // logged where they happen; a sound that ends before it gave
                // the fingerprint enough is said here.
                if (info.Error == 1 && decoding == 0)
                    Log(__LINE__, QStringLiteral("CalculateHash"),
                        QStringLiteral("Cannot process this audio file. The sound ends before its stated duration."),
                        eLogLevel::Warning,
                        item->ToText(2) + QStringLiteral("\r\nDuration: ") + QString::number(info.DurationMs)
                            + QStringLiteral("ms."));
                item->SetState(1);
                if (audio != nullptr)
                    audio->words.reset();
                facts.subHashCount = 0;
                refused.fetch_add(1);
            } else {
                facts.subHashCount = std::uint16_t(audio != nullptr && audio->words != nullptr ? kWords : 0);
                item->SaveSubHashes();
                decoded.fetch_add(1);
            }
            TAudioInfoData::CopyFacts(info, item);
            item->WriteAudioHashFacts();
        }
    } catch (...) {
        if (crashFiles != nullptr)
            crashFiles->RemoveProcessingFile(record, true);
        if (audio != nullptr)
            audio->words.reset();
        // A stop is no fault of the file.
        if (!worker.Terminated()) {
            item->SetState(1);
            failed.fetch_add(1);
        }
        RethrowAsProgramException(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Exception..."));
    }
    if (crashFiles != nullptr)
        crashFiles->RemoveProcessingFile(record, true);
}
