#include "scan/ArchiveBatches.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <xxhash.h>

#include "scan/ScanItem.h"

std::uint64_t ArchiveStateHash(const sFileStamp& stamp)
{
    const std::array<std::int64_t, 5> fields{std::int64_t(stamp.device), std::int64_t(stamp.inode), stamp.size,
                                             stamp.modifiedNs, stamp.changedNs};
    return XXH3_64bits(fields.data(), sizeof fields);
}

const sArchiveSource* TArchiveBatches::AddSource(const sArchiveSource& source)
{
    std::lock_guard<std::mutex> guard(lock_);
    sources_.push_back(source);
    return &sources_.back();
}

TArchiveBatches::~TArchiveBatches()
{
    Clear();
}

std::shared_ptr<TZipQueue> TArchiveBatches::TakeQueue()
{
    members_.clear();
    return std::move(queue_);
}

void TArchiveBatches::PrepareOnce(const void* pool, int readers,
                                  const std::function<void(std::vector<TScanItem*>& members)>& collect)
{
    std::shared_ptr<TZipQueue> before;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (prepared_ == pool)
            return;
        prepared_ = pool;
        before = TakeQueue();
        std::vector<TScanItem*> members;
        collect(members);
        for (TScanItem* item : members) {
            sArchiveRef* archive = item->Archive();
            if (archive == nullptr)
                continue;
            archive->batchIndex = std::uint32_t(members_.size());
            members_.push_back(item);
        }
        // The readers that left before are gone for the queue.
        const int gone = leftOf_ == pool ? left_ : 0;
        queue_ = MakeArchiveQueue(members_, std::max(readers - gone, 1));
    }
    // A run before that was not cleared: its members are let go, unread.
    if (before)
        before->End();
}

std::shared_ptr<TZipQueue> TArchiveBatches::QueueOf(const TScanItem* item, std::size_t& index)
{
    const sArchiveRef* archive = item->Archive();
    if (archive == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    index = archive->batchIndex;
    if (!queue_ || index >= members_.size() || members_[index] != item)
        return nullptr;
    return queue_;
}

void TArchiveBatches::Leave(const void* pool)
{
    std::shared_ptr<TZipQueue> queue;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (prepared_ == pool && queue_) {
            queue = queue_;
        } else {
            // Gone before the queue is gathered: it counts as no reader.
            if (leftOf_ != pool) {
                leftOf_ = pool;
                left_ = 0;
            }
            ++left_;
        }
    }
    if (queue)
        queue->Leave();
}

bool TArchiveBatches::Keeps()
{
    std::lock_guard<std::mutex> guard(lock_);
    return prepared_ != nullptr;
}

void TArchiveBatches::Clear()
{
    std::shared_ptr<TZipQueue> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        prepared_ = nullptr;
        leftOf_ = nullptr;
        left_ = 0;
        ended = TakeQueue();
    }
    if (ended)
        ended->End();
    strays_.ReleaseAll();
}

std::vector<std::size_t> ArchiveReadOrder(const std::vector<TScanItem*>& items)
{
    // Each archive's place: where its first member comes.
    std::vector<std::size_t> groupOf(items.size());
    std::unordered_map<const sArchiveSource*, std::size_t> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const sArchiveRef* archive = items[i]->Archive();
        const sArchiveSource* source = archive != nullptr ? archive->source : nullptr;
        groupOf[i] = groups.try_emplace(source, groups.size()).first->second;
    }
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return groupOf[a] < groupOf[b]; });
    return order;
}

bool AwaitsArchiveCopy(const TScanItem* item)
{
    const sArchiveRef* archive = item->Archive();
    return archive != nullptr && archive->extractionState == 0;
}
