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

void TArchiveBatches::PrepareOnce(const void* pool, const std::function<void(std::vector<TScanItem*>& members)>& collect)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (prepared_ == pool)
        return;
    prepared_ = pool;
    // A run before that was not cleared: its members are let go, unread.
    Unmark();
    failures_.clear();
    kept_.clear();
    std::vector<TScanItem*> members;
    collect(members);
    for (TScanItem* item : members) {
        sArchiveRef* archive = item->Archive();
        if (archive != nullptr) {
            std::vector<TScanItem*>& gathered = gathered_[item->GetArchivePath()].members;
            archive->batchWaiting = true;
            archive->batchIndex = std::uint32_t(gathered.size());
            gathered.push_back(item);
        }
    }
}

void TArchiveBatches::Unmark()
{
    for (const sGathered& gathered : std::as_const(gathered_))
        for (TScanItem* item : gathered.members)
            item->Archive()->batchWaiting = false;
    gathered_.clear();
}

bool TArchiveBatches::Waits(const TScanItem* item)
{
    std::lock_guard<std::mutex> guard(lock_);
    const sArchiveRef* archive = item->Archive();
    return archive != nullptr && archive->batchWaiting;
}

std::vector<TScanItem*> TArchiveBatches::Take(const QString& archivePath, const TScanItem* asking,
                                              std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = gathered_.find(archivePath);
    sArchiveRef* mine = asking->Archive();
    if (mine == nullptr || !mine->batchWaiting || found == gathered_.end())
        return {};
    std::vector<TScanItem*> taken{const_cast<TScanItem*>(asking)};
    mine->batchWaiting = false;
    // An unknown size (~0) fills a batch alone.
    std::uint64_t total = asking->size;
    sGathered& gathered = found.value();
    const std::vector<TScanItem*>& members = gathered.members;
    const auto consider = [&](std::size_t k) {
        TScanItem* item = members[k];
        sArchiveRef* archive = item->Archive();
        if (archive->batchWaiting && item->size <= bytes && total <= bytes - item->size) {
            taken.push_back(item);
            total += item->size;
            archive->batchWaiting = false;
        }
    };
    // Those that follow the member first: the readers of a long list read
    // on from where they are. Then the first ones still waiting.
    const std::size_t after = mine->batchIndex < members.size() && members[mine->batchIndex] == asking
                                  ? std::size_t(mine->batchIndex) + 1
                                  : gathered.first;
    for (std::size_t k = std::max(after, gathered.first); k < members.size(); ++k)
        consider(k);
    for (std::size_t k = gathered.first; k < std::min(after, members.size()); ++k)
        consider(k);
    // None before first waits.
    while (gathered.first < members.size() && !members[gathered.first]->Archive()->batchWaiting)
        ++gathered.first;
    return taken;
}

void TArchiveBatches::PutBack(const std::vector<TScanItem*>& members)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (TScanItem* item : members) {
        sArchiveRef* archive = item->Archive();
        const auto found = archive != nullptr ? gathered_.find(item->GetArchivePath()) : gathered_.end();
        if (found == gathered_.end())
            continue; // gathered by a run that has ended
        archive->batchWaiting = true;
        found.value().first = 0;
    }
}

void TArchiveBatches::SetFailure(const TScanItem* item, int code)
{
    std::lock_guard<std::mutex> guard(lock_);
    failures_[item] = code;
}

int TArchiveBatches::TakeFailure(const TScanItem* item)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (failures_.empty())
        return 0;
    const auto found = failures_.find(item);
    if (found == failures_.end())
        return 0;
    const int code = found->second;
    failures_.erase(found);
    return code;
}

void TArchiveBatches::Clear()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        prepared_ = nullptr;
        Unmark();
        failures_.clear();
        kept_.clear();
    }
    keep_.ReleaseAll();
}

bool TArchiveBatches::Keeps()
{
    std::lock_guard<std::mutex> guard(lock_);
    return prepared_ != nullptr;
}

void TArchiveBatches::MarkKept(TScanItem* item)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (item->Archive() != nullptr && prepared_ != nullptr)
        kept_.insert(item);
}

bool TArchiveBatches::Kept(const TScanItem* item)
{
    std::lock_guard<std::mutex> guard(lock_);
    return !kept_.empty() && kept_.contains(item);
}

bool TArchiveBatches::TakeKept(TScanItem* item)
{
    std::lock_guard<std::mutex> guard(lock_);
    return !kept_.empty() && kept_.erase(item) > 0;
}

bool AwaitsArchiveCopy(const TScanItem* item)
{
    const sArchiveRef* archive = item->Archive();
    return archive != nullptr && archive->extractionState == 0;
}
