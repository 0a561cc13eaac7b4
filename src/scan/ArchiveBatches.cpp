#include "scan/ArchiveBatches.h"

#include "scan/ScanItem.h"

void TArchiveBatches::PrepareOnce(const void* pool, const std::function<void(std::vector<TScanItem*>& members)>& collect)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (prepared_ == pool)
        return;
    prepared_ = pool;
    waiting_.clear();
    failures_.clear();
    std::vector<TScanItem*> members;
    collect(members);
    for (TScanItem* item : members)
        waiting_[item->GetArchivePath()].push_back(item);
}

std::vector<TScanItem*> TArchiveBatches::Take(const QString& archivePath)
{
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_.take(archivePath);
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
    waiting_.clear();
    failures_.clear();
}

bool AwaitsArchiveCopy(const TScanItem* item)
{
    const sArchiveRef* archive = item->Archive();
    return archive != nullptr && archive->extractionState == 0;
}
