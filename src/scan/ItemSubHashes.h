#pragma once

// The sub-hash holders of the three media kinds, as an item keeps them
// (TScanItem::SubHashes): the image holder's array of 64-bit sub-hashes
// (ten when computed, five after shrinking, as many as asked when loaded),
// the audio holder's 24 fingerprint words, and the video holder's two frame
// maps with their masked-hash indexes, masked-hash set and sampling plan.
// The frame maps and indexes are sorted arrays: a search may hold a hundred
// thousand videos of a few hundred frames each.
//
// Thread-safety: none; one worker fills a holder, and it is only read once
// filled.

#include <cstdint>
#include <memory>
#include <vector>

#include "decode/VideoSampling.h"
#include "scan/ScanItem.h"

class TDBLiteTable;
class TScanContext;

class TImageSubHashes final : public TItemSubHashes
{
public:
    static constexpr eKind kKind = eKind::Image;
    TImageSubHashes() : TItemSubHashes(kKind) {}
    std::int32_t count = 0;
    // Null while the slot is empty.
    std::unique_ptr<std::uint64_t[]> values;
};

class TAudioSubHashes final : public TItemSubHashes
{
public:
    static constexpr eKind kKind = eKind::Audio;
    TAudioSubHashes() : TItemSubHashes(kKind) {}
    static constexpr std::int32_t kWords = 24;
    // Null while the slot is empty; else kWords words.
    std::unique_ptr<std::uint32_t[]> words;
};

// One entry of a frame map: the frame's time in ms as its key, its hash and
// the two flag bytes of the video hashing (A: a key frame, B: added by gap
// completion). Ten bytes, packed.
#pragma pack(push, 1)
struct sVideoFrame
{
    std::uint32_t key;
    std::uint32_t hash;
    std::uint8_t flagA;
    std::uint8_t flagB;
};
#pragma pack(pop)
static_assert(sizeof(sVideoFrame) == 10, "a frame map entry takes ten bytes");

// A masked frame hash and the key of its frame.
struct sVideoKeyIndexEntry
{
    std::uint32_t masked;
    std::uint32_t key;
};

class TVideoSubHashes final : public TItemSubHashes
{
public:
    static constexpr eKind kKind = eKind::Video;
    TVideoSubHashes() : TItemSubHashes(kKind) {}
    using TFrames = std::vector<sVideoFrame>;
    using TIndex = std::vector<sVideoKeyIndexEntry>;

    // The entry of the key in map m (0 or 1) is created when missing, and
    // then takes the hash and flags: the table's rows replace.
    void SetFrame(int m, std::uint32_t key, std::uint32_t hash, std::uint8_t flagA, std::uint8_t flagB);
    // Adds the entry only when the key is not in map m yet: the decoder's
    // inserts keep the first frame of a time. True when added.
    bool InsertFrame(int m, std::uint32_t key, std::uint32_t hash, std::uint8_t flagA, std::uint8_t flagB);
    // Null when the key is not in map m.
    const sVideoFrame* FindFrame(int m, std::uint32_t key) const;
    std::size_t FrameCount() const { return frames[0].size() + frames[1].size(); }
    // The frame key of a masked hash in index m; false when it is not there.
    bool FindIndexed(int m, std::uint32_t masked, std::uint32_t& key) const;
    bool InSet(std::uint32_t masked) const;
    // Bytes the holder takes, its arrays' capacities included.
    std::size_t MemoryBytes() const;

    // Frame maps 0 and 1, sorted by key, keys unique.
    TFrames frames[2];
    // Null until indexed.
    std::unique_ptr<sVideoSegmentPlan> plan;
    std::unique_ptr<std::vector<std::uint32_t>> keySet; // sorted, unique
    // Sorted by masked hash; only hashes unique within their map.
    std::unique_ptr<TIndex> index[2];
};

// The holder as the kind's own; null for another kind or none.
template <typename Holder>
Holder* HolderOf(TItemSubHashes* holder)
{
    return holder != nullptr && holder->Kind() == Holder::kKind ? static_cast<Holder*>(holder) : nullptr;
}
template <typename Holder>
const Holder* HolderOf(const TItemSubHashes* holder)
{
    return holder != nullptr && holder->Kind() == Holder::kKind ? static_cast<const Holder*>(holder) : nullptr;
}

// The rows of a file id in the kind's table (TISH, TASH, TVSH), under the
// table's shared lock. Image and audio: 0 when the holder already holds
// data; else count entries (24 words), or -1 with an Error entry in the
// search's log when there are fewer rows ("Too few image SubHash in
// database", "uiFK=<id> Found=<n> Expected=<count>"), the holder left empty.
// Video: 0 when a frame map has entries; else the entries of the first count
// rows.
std::int32_t LoadSubHash(TDBLiteTable& table, TImageSubHashes& holder, std::int32_t fileId, std::int32_t count,
                         const TScanContext* scan);
std::int32_t LoadSubHash(TDBLiteTable& table, TAudioSubHashes& holder, std::int32_t fileId, const TScanContext* scan);
std::int32_t LoadSubHash(TDBLiteTable& table, TVideoSubHashes& holder, std::int32_t fileId, std::int32_t count);
// Writes the holder's rows under the table's exclusive lock: 10 image rows
// (a holder of fewer writes nothing and logs an Error entry), 24 audio rows,
// one video row per frame, map 0 then map 1 in key order. An empty slot
// writes nothing.
void SaveSubHash(TDBLiteTable& table, const TImageSubHashes& holder, std::int32_t fileId, const TScanContext* scan);
void SaveSubHash(TDBLiteTable& table, const TAudioSubHashes& holder, std::int32_t fileId);
void SaveSubHash(TDBLiteTable& table, const TVideoSubHashes& holder, std::int32_t fileId);
