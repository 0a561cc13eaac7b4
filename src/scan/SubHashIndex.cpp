#include "scan/SubHashIndex.h"

#include <algorithm>

#include "scan/ScanItem.h"

namespace {

constexpr std::size_t kKeys = 0x10000;

} // namespace

sSubHashIndex::sSubHashIndex(std::int32_t wordsPerEntry)
    : wordsPerEntry_(std::max(wordsPerEntry, 0))
{
}

sSubHashIndex::~sSubHashIndex() = default;

std::size_t sSubHashIndex::MemoryBytes() const
{
    std::size_t bytes = sizeof(*this) + buckets_.capacity() * sizeof(buckets_[0]);
    for (const auto& bucket : buckets_)
        if (bucket)
            bytes += sizeof(*bucket) + bucket->items.capacity() * sizeof(TScanItem*)
                     + bucket->words.capacity() * sizeof(std::uint64_t);
    return bytes;
}

bool AddToSubHashIndex(sSubHashIndex& index, std::uint16_t key, TScanItem* item, const std::uint64_t* words)
{
    if (index.buckets_.empty())
        index.buckets_.resize(kKeys);
    std::unique_ptr<sSubHashBucket>& slot = index.buckets_[key];
    if (!slot) {
        slot = std::make_unique<sSubHashBucket>();
        ++index.count_;
    }
    sSubHashBucket& bucket = *slot;
    TItemSubHashes* holder = item != nullptr ? item->SubHashes() : nullptr;
    // Only an item marked filed can be in the bucket: the others skip the
    // search.
    if ((holder == nullptr || holder->filed)
        && std::find(bucket.items.begin(), bucket.items.end(), item) != bucket.items.end())
        return false;
    bucket.items.push_back(item);
    const std::size_t n = std::size_t(index.wordsPerEntry_);
    if (words != nullptr)
        bucket.words.insert(bucket.words.end(), words, words + n);
    else
        bucket.words.resize(bucket.words.size() + n, 0);
    return true;
}
