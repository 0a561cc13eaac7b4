#pragma once

// The pool of similar audio recordings (kind 3). Its workers give every
// item its 24-word fingerprint and its stream facts (from the cache, from
// the row of a file with the same bytes, or by decoding through the
// worker's audio reader) and the pool's filing thread files each finished
// range in turn: a
// new recording meets the earlier ones filed under the masked low 16 bits
// of its leading fingerprint words, passes a cheap pair test (size and
// duration ratios, property, metadata and audio criteria), then the final
// fingerprint comparison; it joins the first group that matches, else
// forms one with the ungrouped recordings that match.
//
// Each recording's fingerprint is packed once into the pool's own array;
// the candidate index files the recording's slot in that array beside it,
// so that a lookup compares fingerprints over packed words before it
// visits an item.
//
// Thread-safety: the filing (FileRange), the candidate index and the packed
// fingerprints are the filing thread's; the rest is the worker frame's
// (PoolWorkers.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "scan/AudioInfoData.h"
#include "scan/PoolWorkers.h"
#include "scan/SubHashIndex.h"

class TScanFileAudioTh;
class TScanItem;
struct sNewGroups;

// One level of the audio sensitivity.
struct sSensibilityAudio
{
    float SizeRatioMin;              // smallest ratio smaller / larger file size; 0: no size test
    std::int32_t NumKeyWords;        // leading fingerprint words that give index keys
    std::uint16_t KeyMask;           // mask of a word's low 16 bits that makes its key
    std::int32_t MaxWordDistance;    // final test: largest distance of two matching words
    std::int32_t MaxFailedSegments;  // final test: windows of 3 words allowed without a match
    float DurationRatioMin;          // smallest ratio smaller / larger audible duration
};

// The seven levels, 0 the most tolerant.
extern const sSensibilityAudio kAudioLevels[7];

// Whether two packed fingerprints of 24 words match: at most maxFailed of
// their 8 windows of 3 words hold no pair of words (one of each) within
// maxDistance bits. Stops at the first window past maxFailed.
bool AudioWordsMatch(const std::uint32_t* x, const std::uint32_t* y, std::int32_t maxDistance,
                     std::int32_t maxFailed);

class TScanFileAudio : public TWorkerPool
{
public:
    explicit TScanFileAudio(TScanContext* scan);
    ~TScanFileAudio() override;

    // Worker thread: gives the item its fingerprint and stream facts, from
    // its cache row, from the row of a file with the same bytes, or by
    // decoding (CalculateHash).
    void RetrieveData(TPoolWorker& worker, TScanItem* item) override;
    // Whether RetrieveData will decode the item, or read it for its content
    // hash: its row holds no fingerprint, nor may it come from a row of the
    // same bytes known already.
    bool ReadsItemFile(TScanItem* item) override;
    // Decodes the file and stores its fingerprint and stream facts (fields
    // 21, 22, 19, 7, 20, 23, 11, 14). A refused fingerprint (too short, a
    // rate or sample size the fingerprint cannot use, a decoder failure)
    // sets the file's state 1 and keeps no fingerprint. Around the decoding
    // the file stands in the crash records' list of files in process. On a
    // failure the file's state becomes 1, unless the worker was stopped; a
    // stopped worker writes nothing.
    void CalculateHash(TScanFileAudioTh& worker, TScanItem* item);
    // Makes its workers, each with its audio reader.
    TPoolWorker* MakeMediaWorker(std::int32_t index) override;

    // The filing thread: files the items of the range and decides their
    // groups.
    void FileRange(const sItemRange& range, sFiling& filing) override;
    // The cheap pair test: size ratio (when sizeRatioMin is not 0) and
    // audible-duration ratio (when the search compares durations) against
    // the level's single-precision figures, then the property, metadata and
    // audio criteria.
    bool TestPair(const TScanItem* a, const TScanItem* b, float sizeRatioMin, float durationRatioMin) const;
    // The keys of an item under the mask, ascending, each once: the masked
    // low 16 bits of its first NumKeyWords words. None without a
    // fingerprint.
    void ItemKeys(const TScanItem* item, std::uint16_t mask, std::vector<std::uint16_t>& keys) const;
    void FreeSubHashIndex();
    // The mask of the keys: the level's, or 0 (every item one bucket) when
    // the search prefers accuracy to speed.
    std::uint16_t KeyMask() const;
    std::int32_t Level() const { return level_; }
    // Bytes the index and the packed fingerprints take.
    std::size_t IndexBytes() const;

    sSensibilityAudio levels[7];
    // Null once freed.
    std::unique_ptr<sSubHashIndex> subHashIndex;
    // Distinct candidates met in the index, and candidates given the final
    // test (the filing thread), for the measures.
    std::uint64_t pairsTested = 0;
    std::uint64_t finalTests = 0;
    // Files fingerprinted by decoding, loaded from the cache, copied from
    // the row of a file with the same bytes, refused by the fingerprint
    // (state 1) and failed otherwise.
    std::atomic<std::int32_t> decoded{0};
    std::atomic<std::int32_t> cached{0};
    std::atomic<std::int32_t> sameContentCopies{0};
    std::atomic<std::int32_t> refused{0};
    std::atomic<std::int32_t> failed{0};

protected:
    // Frees the index once the last range is filed.
    void EndStep() override;

private:
    // The candidates of one list in discovery order.
    using TCandidates = std::vector<TScanItem*>;

    // Collects the bucket's items met for the first time with d whose
    // fingerprint matches d's and that pass the pair test.
    void ScanBucket(const sSubHashBucket& bucket, const TScanItem* d, const std::uint32_t* dWords);
    // Loads c's fingerprint; false (logged) when the cache holds too few
    // words.
    bool CandidateReady(TScanItem* c);

    const std::int32_t level_;
    TCandidates grouped_;
    TCandidates free_;
    std::vector<std::uint16_t> keys_;
    // The fingerprints of the filed items, 24 words a slot, in filing order,
    // and the last newcomer each slot was met with (to test it once).
    std::vector<std::uint32_t> packed_;
    std::vector<std::uint32_t> metBy_;
    std::uint32_t newcomer_ = 0;
};

// The audio worker: a media worker with its own audio reader, made on its
// thread before its first item with the worker's stop flag.
class TScanFileAudioTh : public TMediaPoolWorker
{
public:
    TScanFileAudioTh(TScanFileAudio* pool, std::int32_t index);
    ~TScanFileAudioTh() override;

    // The reader, made when missing (the body makes it before the first
    // item).
    TAudioInfoData& AudioInfo();

protected:
    void Body() override;

private:
    std::unique_ptr<TAudioInfoData> audioInfo_;
};
