#include "scan/ArchiveBatches.h"

#include <algorithm>
#include <array>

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

std::vector<std::shared_ptr<TZipQueue>> TArchiveBatches::TakeQueues()
{
    std::vector<std::shared_ptr<TZipQueue>> taken;
    taken.reserve(std::size_t(queues_.size()));
    for (const sQueued& queued : std::as_const(queues_))
        taken.push_back(queued.queue);
    queues_.clear();
    return taken;
}

void TArchiveBatches::PrepareOnce(const void* pool, const std::function<void(std::vector<TScanItem*>& members)>& collect)
{
    std::vector<std::shared_ptr<TZipQueue>> before;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (prepared_ == pool)
            return;
        prepared_ = pool;
        before = TakeQueues();
        std::vector<TScanItem*> members;
        collect(members);
        for (TScanItem* item : members) {
            sArchiveRef* archive = item->Archive();
            if (archive == nullptr)
                continue;
            std::vector<TScanItem*>& gathered = queues_[item->GetArchivePath()].members;
            archive->batchIndex = std::uint32_t(gathered.size());
            gathered.push_back(item);
        }
        for (sQueued& queued : queues_)
            queued.queue = MakeArchiveQueue(queued.members);
    }
    // A run before that was not cleared: its members are let go, unread.
    for (const std::shared_ptr<TZipQueue>& queue : before)
        if (queue)
            queue->End();
}

std::shared_ptr<TZipQueue> TArchiveBatches::QueueOf(const TScanItem* item, std::size_t& index)
{
    const sArchiveRef* archive = item->Archive();
    if (archive == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (queues_.isEmpty())
        return nullptr;
    const auto found = queues_.constFind(item->GetArchivePath());
    if (found == queues_.cend())
        return nullptr;
    const std::vector<TScanItem*>& members = found.value().members;
    index = archive->batchIndex;
    if (index >= members.size() || members[index] != item)
        return nullptr;
    return found.value().queue;
}

bool TArchiveBatches::Keeps()
{
    std::lock_guard<std::mutex> guard(lock_);
    return prepared_ != nullptr;
}

void TArchiveBatches::Clear()
{
    std::vector<std::shared_ptr<TZipQueue>> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        prepared_ = nullptr;
        ended = TakeQueues();
    }
    for (const std::shared_ptr<TZipQueue>& queue : ended)
        if (queue)
            queue->End();
    strays_.ReleaseAll();
}

bool AwaitsArchiveCopy(const TScanItem* item)
{
    const sArchiveRef* archive = item->Archive();
    return archive != nullptr && archive->extractionState == 0;
}
