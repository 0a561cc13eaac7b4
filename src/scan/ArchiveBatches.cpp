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
    waiting_.clear();
    failures_.clear();
    std::vector<TScanItem*> members;
    collect(members);
    for (TScanItem* item : members) {
        sArchiveRef* archive = item->Archive();
        if (archive != nullptr) {
            archive->batchWaiting = true;
            waiting_[item->GetArchivePath()].push_back(item);
        }
    }
}

void TArchiveBatches::Unmark()
{
    for (const std::vector<TScanItem*>& members : std::as_const(waiting_))
        for (TScanItem* item : members)
            item->Archive()->batchWaiting = false;
    waiting_.clear();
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
    const auto found = waiting_.find(archivePath);
    const sArchiveRef* archive = asking->Archive();
    if (archive == nullptr || !archive->batchWaiting || found == waiting_.end())
        return {};
    std::vector<TScanItem*>& waiting = found.value();
    const auto own = std::find(waiting.begin(), waiting.end(), asking);
    if (own == waiting.end())
        return {};
    std::vector<TScanItem*> taken{*own};
    std::vector<TScanItem*> left;
    // An unknown size (~0) fills a batch alone.
    std::uint64_t total = asking->size;
    for (TScanItem* item : waiting) {
        if (item == asking)
            continue;
        if (item->size <= bytes && total <= bytes - item->size) {
            taken.push_back(item);
            total += item->size;
        } else {
            left.push_back(item);
        }
    }
    for (TScanItem* item : taken)
        item->Archive()->batchWaiting = false;
    if (left.empty())
        waiting_.erase(found);
    else
        waiting = std::move(left);
    return taken;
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
    std::lock_guard<std::mutex> guard(lock_);
    prepared_ = nullptr;
    Unmark();
    failures_.clear();
}

bool AwaitsArchiveCopy(const TScanItem* item)
{
    const sArchiveRef* archive = item->Archive();
    return archive != nullptr && archive->extractionState == 0;
}
