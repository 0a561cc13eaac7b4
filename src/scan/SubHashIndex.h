#pragma once

// The candidate index of the image and audio pools: 16-bit keys, each with
// the items filed under it in filing order. Beside each item its bucket
// keeps the words the pool's pair pre-test reads (the same number of 64-bit
// words for every item of an index), so that a lookup reads one bucket
// front to back instead of visiting item objects.
//
// Thread-safety: none. A pool touches its index on its filing thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TScanItem;

// The items of one key in filing order, and their words: words
// [i * wordsPerEntry, (i + 1) * wordsPerEntry) belong to items[i].
struct sSubHashBucket
{
    std::vector<TScanItem*> items;
    std::vector<std::uint64_t> words;
};

struct sSubHashIndex
{
    // wordsPerEntry: the words filed with each item, at least 0.
    explicit sSubHashIndex(std::int32_t wordsPerEntry);
    ~sSubHashIndex();
    sSubHashIndex(const sSubHashIndex&) = delete;
    sSubHashIndex& operator=(const sSubHashIndex&) = delete;

    // The bucket of the key; null when nothing was filed under it.
    const sSubHashBucket* Find(std::uint16_t key) const { return buckets_.empty() ? nullptr : buckets_[key].get(); }
    // The keys with a bucket.
    std::int32_t Count() const { return count_; }
    std::int32_t WordsPerEntry() const { return wordsPerEntry_; }
    // Bytes the index takes, its buckets' capacities included.
    std::size_t MemoryBytes() const;

private:
    friend bool AddToSubHashIndex(sSubHashIndex& index, std::uint16_t key, TScanItem* item,
                                  const std::uint64_t* words);

    std::int32_t wordsPerEntry_;
    std::int32_t count_ = 0;
    // One slot per possible key, a bucket made at the key's first filing;
    // the slots themselves come with the first filing: every search makes
    // the pools of images and audio, and most of them file nothing.
    std::vector<std::unique_ptr<sSubHashBucket>> buckets_;
};

// Files the item under the key with its words (WordsPerEntry of them; null
// files zeros); false, and nothing changes, when the item is filed there
// already. Only an item without a holder, or whose holder is marked filed
// (which its pool does once all its keys are filed), is looked for in the
// bucket: a key's bucket may hold most items of a search.
bool AddToSubHashIndex(sSubHashIndex& index, std::uint16_t key, TScanItem* item, const std::uint64_t* words);
