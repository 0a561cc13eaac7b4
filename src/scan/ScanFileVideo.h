#pragma once

// Video files of a search: their facts (duration, frame rate, sides, codec,
// bit rate, audio channels, orientation) and their frame hashes, kept in the
// item's cache row and in TVSH so that a later search loads them instead of
// decoding; and the pool of similar videos (kind 2), which files each
// finished range in turn on its filing thread.
//
// Facts: TScanFileVideo::RetrieveInfo takes them from the row when an
// earlier search stored them, else reads the stream with the caller's
// decoder and writes them back.
//
// Frame hashes: a worker's RetrieveData loads them from TVSH when the row
// counts some, takes them from the row of a file with the same bytes, or
// decodes the video with the worker's own decoder (CalculateHash), which
// also writes the thumbnail and the stripe pictures.
//
// Grouping: a new video meets the earlier ones filed under one of its masked
// frame hashes (the candidate keys), passes a cheap pair test, then the
// frame-sequence comparison; it joins the first group that matches, else
// forms one with the ungrouped videos that match.
//
// Thread-safety: the filing (FileRange), the key index and the timestamp
// table are the filing thread's; the rest is the worker frame's
// (PoolWorkers.h). An item's row is held by the thread that works on it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "scan/FrameSequences.h"
#include "scan/PoolWorkers.h"

class TAVcodec;
class TScanFileVideoTh;
class TScanItem;
struct sNewGroups;

// The pool's index of the items filed so far by candidate key: for each key
// the items filed under it in filing order, each at most once. Open
// addressing over 12-byte slots and one chain of 8-byte links per key: a
// search may file a hundred thousand videos of two hundred keys each.
class TVideoKeyIndex
{
public:
    TVideoKeyIndex();

    // Files the item under the key: 1, or 0 when it was filed there already.
    // An item filed for the first time comes last in every key's order.
    std::int32_t Add(std::uint32_t key, TScanItem* item);
    // Calls visit(item, number) for each item filed under the key, in
    // filing order; number: the item's place in Items().
    template <typename Visit>
    void ForEach(std::uint32_t key, Visit visit) const
    {
        const sSlot* slot = Find(key);
        if (slot == nullptr)
            return;
        for (std::uint32_t link = slot->head; link != 0; link = links_[link].next)
            visit(items_[links_[link].item], links_[link].item);
    }
    // The items filed, each once, in the order of their first filing.
    const std::vector<TScanItem*>& Items() const { return items_; }
    std::size_t KeyCount() const { return used_; }
    std::size_t MemoryBytes() const;

private:
    struct sSlot
    {
        std::uint32_t key;
        std::uint32_t head; // first link, 0: the slot is empty
        std::uint32_t tail;
    };
    struct sLink
    {
        std::uint32_t item; // place in items_
        std::uint32_t next; // 0: the last
    };
    const sSlot* Find(std::uint32_t key) const;
    sSlot& Place(std::uint32_t key);
    void Grow();

    std::vector<sSlot> slots_; // a power of two
    std::size_t used_ = 0;
    std::vector<sLink> links_; // links_[0] unused
    std::vector<TScanItem*> items_;
};

class TScanFileVideo : public TWorkerPool
{
public:
    explicit TScanFileVideo(TScanContext* scan);
    ~TScanFileVideo() override;

    // Makes the item's video facts known, from its row or with the decoder,
    // and writes them to the row. Without a decoder nothing is read or
    // stored: the facts stay unknown. A failure sets the item's row state 2
    // and leaves as ExceptionEx.
    static void RetrieveInfo(TScanItem* item, TAVcodec* decoder);
    // Reads the facts with the decoder into the item and its row (fields
    // 21, 19, 23, 16, 17, 18, 11).
    static void RetrieveInfoNext(TScanItem* item, TAVcodec* decoder);

    // Worker thread: gives the item its frame hashes, from its cache row,
    // from the row of a file with the same bytes, or by decoding.
    void RetrieveData(TPoolWorker& worker, TScanItem* item) override;
    // Whether RetrieveData will decode the item, or read it for its content
    // hash: its row holds no frame hashes, nor may they come from a row of
    // the same bytes known already.
    bool ReadsItemFile(TScanItem* item) override;
    // Decodes the video, keeps its facts and frame hashes and writes them
    // to TF and TVSH. Around the decoding the file stands in the crash
    // records' list of files in process. A stop throws "Scan aborted by
    // user" and leaves the row's state; any other failure sets it to 1; a
    // video without a frame hash gets state 1 and its facts.
    void CalculateHash(TScanFileVideoTh& worker, TScanItem* item);
    TPoolWorker* MakeMediaWorker(std::int32_t index) override;

    // The filing thread: files the items of the range and decides their
    // groups.
    void FileRange(const sItemRange& range, sFiling& filing) override;
    // The cheap test of a candidate pair: sizes, durations (with
    // CompareDurationVideo), the property criteria, the video facts.
    bool TestVideoPair(const TScanItem* a, const TScanItem* b, float sizeRatioMin, float durationRatioMin) const;
    // Files the item under the key: 0 when it was filed there already.
    std::int32_t AddToKeyIndex(std::uint32_t key, TScanItem* item);
    void FreeKeyIndex();
    // The mask of the candidate keys: the level's, or 0 (every item under
    // the one key 0) when the search prefers accuracy to speed.
    std::uint32_t KeyMask() const;
    std::int32_t Level() const { return level_; }

    sSensibilityVideo levels[7];
    // Null once freed.
    std::unique_ptr<TVideoKeyIndex> keyIndex;
    sTimestampTable timestamps;
    // Frame-sequence comparisons run (the filing thread), for the measures.
    std::uint64_t comparisons = 0;
    // Videos decoded, loaded from the cache, copied from the row of a file
    // with the same bytes, and failed; frames hashed by the decodings.
    std::atomic<std::int32_t> decoded{0};
    std::atomic<std::int32_t> cached{0};
    std::atomic<std::int32_t> sameContentCopies{0};
    std::atomic<std::int32_t> failed{0};
    std::atomic<std::int64_t> framesHashed{0};

protected:
    // Frees the index once the last range is filed.
    void EndStep() override;

private:
    // Loads and indexes a candidate, then compares A with it.
    bool Matches(TScanItem* a, TScanItem* candidate, std::uint32_t hashMask, std::uint32_t keyMask);

    const std::int32_t level_;
    std::vector<TScanItem*> grouped_;
    std::vector<TScanItem*> free_;
    // By filed item's number: the turn that last met it as a candidate.
    std::vector<std::uint32_t> met_;
    std::uint32_t turn_ = 0;
};

// The video worker: a media worker with a decoder of its own, stopped by the
// worker's stop flag.
class TScanFileVideoTh : public TMediaPoolWorker
{
public:
    // A decoder that cannot be made (FFmpeg not loaded) is logged; the
    // worker goes on without, and each video it meets fails.
    TScanFileVideoTh(TScanFileVideo* pool, std::int32_t index);
    ~TScanFileVideoTh() override;

    TAVcodec* Decoder() { return decoder_.get(); }

private:
    std::unique_ptr<TAVcodec> decoder_;
};
