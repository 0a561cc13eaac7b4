#include "scan/GroupPool.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>

#include "devices/SysInfoVolumes.h"
#include "platform/LogLevels.h"
#include "scan/ArchiveBatches.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanGroup");

// Most items and bytes of a media range by kind (images, video, audio).
std::int32_t ItemCap(std::int32_t kind)
{
    return kind == 1 ? 20 : kind == 3 ? 15 : 1;
}

std::uint64_t ByteCap(std::int32_t kind)
{
    return kind == 1 ? 100000000ull : kind == 3 ? 80000000ull : 500000000ull;
}

// The batch limit of the content runs by the size of a run's first item.
std::int32_t ContentBatchLimit(bool bySize, std::uint64_t size)
{
    if (!bySize)
        return 150;
    if (size <= 1024)
        return 150;
    if (size <= 1048576)
        return 100;
    if (size <= 10485760)
        return 50;
    if (size <= 104857600)
        return 10;
    return 2;
}

} // namespace

// --- Found groups ---------------------------------------------------------------------

TGroup_GroupItems::~TGroup_GroupItems()
{
    Clear();
}

void TGroup_GroupItems::SetLocking(bool on)
{
    if (on && !lock)
        lock = std::make_unique<std::recursive_mutex>();
    else if (!on)
        lock.reset();
}

void TGroup_GroupItems::Add(TGroupItems* group)
{
    AddGroups({group});
}

void TGroup_GroupItems::AddGroups(const std::vector<TGroupItems*>& list)
{
    std::unique_lock<std::recursive_mutex> guard;
    if (lock)
        guard = std::unique_lock<std::recursive_mutex>(*lock);
    groups.insert(groups.end(), list.begin(), list.end());
}

void TGroup_GroupItems::Clear()
{
    for (TGroupItems* group : groups)
        delete group;
    groups.clear();
}

// --- The pool -------------------------------------------------------------------------

TGroupPool::TGroupPool(TScanContext* scan, std::int32_t mediaKind)
    : TPoolContext(scan, mediaKind)
{
    foundGroups = std::make_unique<TGroup_GroupItems>(this);
    heap = std::make_unique<std::pmr::monotonic_buffer_resource>();
    comparers.SameSortKey = TScanItem::SameSortKey;
    comparers.CompareSortKey = TScanItem::CompareSortKey;
    // The seam hands the items as const; the content levels computed on the
    // way are stored in them.
    comparers.IsSameContent = [](const TScanItem* a, const TScanItem* b, int percent) {
        return TScanItem::IsSameContent(const_cast<TScanItem*>(a), const_cast<TScanItem*>(b), percent);
    };
}

TGroupPool::~TGroupPool()
{
    FreeWorkData(false);
}

void TGroupPool::InitDevicePools()
{
    const TDeviceList* devices = scan != nullptr ? scan->Services.devices : nullptr;
    if (devices == nullptr)
        return;
    const std::int32_t scanThreads = scan->GetNumThreads();
    for (std::size_t i = 0; i < devices->size(); ++i) {
        const TDevice* device = (*devices)[i].get();
        if (device == nullptr)
            continue;
        QString paths;
        device->GetPathsText(paths);
        AddDevicePool(QString::number(i) + u'-' + paths,
                      std::min(scanThreads, device->GetNumThreads(std::int8_t(mediaKind))),
                      device->IsRemovableOrRemote());
    }
}

TGroopPoolDevice* TGroupPool::AddDevicePool(const QString& name, std::int32_t threadLimit, bool removableOrRemote)
{
    devicePools.push_back(std::make_unique<TGroopPoolDevice>(this));
    devicePools.back()->Init(name, threadLimit, removableOrRemote);
    return devicePools.back().get();
}

void TGroupPool::GetNextMediaBatch(sItemRange& range)
{
    TGroopPoolDevice* tried = range.devicePool;
    if (tried != nullptr && tried->NextMediaRange(range))
        return;
    range = sItemRange();
    // The least-loaded open device pool; the reading is a hint, the device
    // pool decides under its lock.
    TGroopPoolDevice* chosen = nullptr;
    std::int32_t best = 100;
    for (const auto& d : devicePools) {
        if (d->items.empty() || d->state == 2)
            continue;
        const std::int32_t load = d->working * 100 / std::max(d->threadLimit, 1);
        if (load < best) {
            best = load;
            chosen = d.get();
        }
    }
    if (chosen != nullptr && chosen->NextMediaRange(range))
        return;
    for (const auto& d : devicePools) {
        if (d.get() == tried || d.get() == chosen)
            continue;
        if (d->NextMediaRange(range))
            return;
    }
    range = sItemRange();
}

bool TGroupPool::GetNextContentBatch(sItemRuns& runs)
{
    if (runs.devicePool != nullptr)
        return runs.devicePool->NextContentRuns(runs);
    for (const auto& d : devicePools)
        if (d->NextContentRuns(runs))
            return true;
    runs.items = nullptr;
    runs.devicePool = nullptr;
    return false;
}

void TGroupPool::CollectItems(std::vector<TScanItem*>& list, bool onlyUngrouped) const
{
    for (const auto& d : devicePools)
        for (const auto& item : d->items) {
            if (!item->IsWorkable())
                continue;
            if (onlyUngrouped && item->display && item->display->group != nullptr)
                continue;
            list.push_back(item.get());
        }
}

TScanItem* TGroupPool::AddNewItem(int deviceIndex, sFoundFile& found, bool copy)
{
    if (deviceIndex < 0 || deviceIndex >= int(devicePools.size()))
        return nullptr;
    return devicePools[std::size_t(deviceIndex)]->AddNewItem(found, copy);
}

void TGroupPool::OnGroupPoolTerminated()
{
    if (status == eSStatus::Run) {
        status = eSStatus::Ended;
        if (scan != nullptr && scan->Criteria.Mode == 2 && scan->Params.DisplayGroupsWith1Item) {
            // The last worker ends here inside the search's lock: the groups
            // of single items are made on the main thread, queued ahead of
            // the status report.
            QCoreApplication* app = QCoreApplication::instance();
            if (app != nullptr && QThread::currentThread() != app->thread()) {
                std::weak_ptr<int> alive = alive_;
                scan->QueueToMainThread([this, alive] {
                    if (!alive.expired())
                        ListUnmatchedItems();
                });
            } else {
                ListUnmatchedItems();
            }
        }
    } else if (status == eSStatus::Aborting) {
        status = eSStatus::Aboarted;
    } else if (scan != nullptr) {
        scan->Log(kUnit, __LINE__, QStringLiteral("OnGroupPoolTerminated"), QStringLiteral("Unexpected case"),
                  eLogLevel::Error, QStringLiteral("eGroupPoolSStatus=") + QString::number(status));
    }
    if (scan != nullptr) {
        // The members gathered for batches of the run are its alone.
        scan->ArchiveBatches().Clear();
        scan->OnGroupPoolChangeStatus(eSStatus::Ended);
    }
    FreeWorkData(true);
}

void TGroupPool::ListUnmatchedItems()
{
    auto fresh = std::make_unique<sNewGroups>();
    fresh->Init(std::int8_t(mediaKind));
    std::vector<TScanItem*> list;
    CollectItems(list, true);
    for (TScanItem* item : list) {
        if (item->display && item->display->group != nullptr)
            continue;
        auto* group = new TGroupItems(foundGroups->owner, 0, nullptr, item);
        foundGroups->Add(group);
        fresh->AddGroup(group);
    }
    if (scan != nullptr)
        scan->QueueNewGroups(std::move(fresh));
}

void TGroupPool::FreeWorkData(bool keepResults)
{
    if (keepResults)
        return;
    // Groups first: they refer to the items.
    foundGroups->Clear();
    for (const auto& d : devicePools)
        d->FreeItems();
    devicePools.clear();
    heap.reset();
}

void TGroupPool::PostThreadCounts()
{
    if (scan == nullptr)
        return;
    std::int32_t threads = 0;
    std::int32_t paused = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        threads = std::int32_t(workers.size());
        paused = pausedWorkers;
    }
    scan->PostThreadsProgress(threads, paused);
}

void TGroupPool::SetPaused()
{
    status = eSStatus::Pause;
    if (scan != nullptr)
        scan->OnGroupPoolChangeStatus(eSStatus::Pause);
}

namespace {

bool SortBySizeAlone(const TPoolContext* pool, TItemList& items)
{
    // The order the size key gives through the comparers, made from each
    // item's size read once: the comparers' sort reads two items a step,
    // and a list of many files waits for that at the start of the search.
    using tSizeOrder = int (*)(const TScanItem*, const TScanItem*);
    const tSizeOrder* compare = pool->comparers.CompareSortKey.target<tSizeOrder>();
    if (compare == nullptr || *compare != &TScanItem::CompareSortKey)
        return false;
    struct sSized
    {
        std::uint64_t size;
        std::uint32_t index;
    };
    std::vector<sSized> order;
    order.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An item of another pool sorts by that pool's key.
        if (items[i]->Pool() != pool)
            return false;
        order.push_back({std::uint64_t(items[i]->ContentSize()), std::uint32_t(i)});
    }
    // Largest first; equal sizes keep their order.
    std::sort(order.begin(), order.end(), [](const sSized& a, const sSized& b) {
        return a.size != b.size ? a.size > b.size : a.index < b.index;
    });
    TItemList sorted;
    sorted.reserve(items.size());
    for (const sSized& entry : order)
        sorted.push_back(std::move(items[entry.index]));
    items.swap(sorted);
    return true;
}

} // namespace

void TGroupPool::MergeDevicePools()
{
    if (devicePools.empty())
        return;
    TGroopPoolDevice* kept = nullptr;
    for (const auto& d : devicePools)
        if (!d->items.empty() && (kept == nullptr || d->threadLimit <= kept->threadLimit))
            kept = d.get();
    if (kept == nullptr)
        kept = devicePools.front().get();
    for (const auto& d : devicePools) {
        if (d.get() == kept)
            continue;
        for (auto& item : d->items) {
            item->devicePool = kept;
            kept->items.push_back(std::move(item));
        }
        d->items.clear();
    }
    if (sortKey == 1 && SortBySizeAlone(this, kept->items))
        return;
    if (sortKey != 0 && comparers.CompareSortKey) {
        const auto& compare = comparers.CompareSortKey;
        std::stable_sort(kept->items.begin(), kept->items.end(),
                         [&](const std::unique_ptr<TScanItem>& a, const std::unique_ptr<TScanItem>& b) {
                             return compare(b.get(), a.get()) < 0;
                         });
    }
}

std::int32_t TGroupPool::GetThreadCount() const
{
    if (scan == nullptr)
        return std::int32_t(workers.size());
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    return std::int32_t(workers.size());
}

std::int32_t TGroupPool::GetFilesCount()
{
    if (filesToScan == -1) {
        std::int32_t sum = 0;
        for (const auto& d : devicePools)
            sum += std::int32_t(d->items.size());
        filesToScan = sum;
    }
    return filesToScan;
}

void TGroupPool::AddProgress(std::int32_t& done, std::int32_t& total)
{
    for (const auto& d : devicePools)
        done += d->done;
    total += GetFilesCount();
}

TGroupItems* TGroupPool::NewGroup(TScanItem* first, TScanItem* second)
{
    auto* group = new TGroupItems(foundGroups->owner, 0, second, first);
    foundGroups->Add(group);
    return group;
}

// --- Device pools ---------------------------------------------------------------------

TGroopPoolDevice::TGroopPoolDevice(TGroupPool* pool)
    : pool(pool)
{
}

TGroopPoolDevice::~TGroopPoolDevice() = default;

void TGroopPoolDevice::Init(const QString& deviceName, std::int32_t limit, bool removable)
{
    name = deviceName;
    // The range cut divides by the limit.
    threadLimit = std::max(limit, 1);
    removableOrRemote = removable;
    items.clear();
    working = 0;
    done = 0;
    lastIndex = -1;
    state = 0;
}

TScanItem* TGroopPoolDevice::AddNewItem(sFoundFile& found, bool copy)
{
    items.push_back(std::make_unique<TScanItem>(found, this, pool, copy));
    return items.back().get();
}

void TGroopPoolDevice::CutMediaRange()
{
    const std::int32_t count = std::int32_t(items.size());
    if (lastIndex == count - 1)
        return;
    const std::int32_t first = lastIndex + 1;
    lastIndex = first;
    const std::int32_t kind = pool != nullptr ? pool->mediaKind : 1;
    const std::int32_t n = std::clamp((count - first) / std::max(threadLimit, 1), 1, ItemCap(kind));
    const std::uint64_t cap = ByteCap(kind);
    std::uint64_t sum = items[std::size_t(first)]->size;
    for (std::int32_t i = first + 1; i < count; ++i) {
        sum += items[std::size_t(i)]->size;
        if (i - first >= n - 1 || sum >= cap)
            break;
        lastIndex = i;
    }
    if (lastIndex >= count - 1) {
        lastIndex = count - 1;
        state = 2;
    }
}

void TGroopPoolDevice::SetRange(sItemRange& range, std::int32_t first)
{
    range.first = first;
    range.last = lastIndex;
    range.items = &items;
    range.devicePool = this;
}

bool TGroopPoolDevice::NextMediaRange(sItemRange& range)
{
    if (items.empty()) {
        state = 2;
        range = sItemRange();
        return false;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (range.items == &items) {
        done += range.last - range.first + 1;
        if (state == 2) {
            --working;
            range = sItemRange();
            return false;
        }
    } else {
        if (state == 2 || working >= threadLimit) {
            range = sItemRange();
            return false;
        }
        ++working;
    }
    const std::int32_t first = lastIndex + 1;
    CutMediaRange();
    SetRange(range, first);
    return true;
}

std::int32_t TGroopPoolDevice::ContentCut(std::int32_t after,
                                          std::vector<std::pair<std::int32_t, std::int32_t>>& runs) const
{
    runs.clear();
    const std::int32_t count = std::int32_t(items.size());
    if (after + 2 >= count)
        return count - 1;
    const auto same = [this](std::int32_t x, std::int32_t y) {
        const auto& f = pool->comparers.SameSortKey;
        return f ? f(items[std::size_t(x)].get(), items[std::size_t(y)].get()) : false;
    };
    const bool bySize = pool != nullptr && pool->scan != nullptr && pool->scan->Criteria.bCompareContentWithSameCRC2;
    std::int32_t total = 0;
    for (std::int32_t a = after + 1;;) {
        std::int32_t b = a + 1;
        while (b < count && same(a, b))
            ++b;
        if (b - a >= 2) {
            runs.emplace_back(a, b - 1);
            total += b - a;
        }
        if (total >= ContentBatchLimit(bySize, items[std::size_t(a)]->size))
            return b - 1;
        if (b >= count - 1)
            return count - 1;
        a = b;
    }
}

void TGroopPoolDevice::CutContentRuns(sItemRuns& runs)
{
    const std::int32_t old = lastIndex;
    runs.first = old + 1;
    lastIndex = ContentCut(old, runs.runs);
    runs.count = lastIndex - old;
    if (lastIndex >= std::int32_t(items.size()) - 1) {
        lastIndex = std::int32_t(items.size()) - 1;
        state = 2;
    }
}

bool TGroopPoolDevice::NextContentRuns(sItemRuns& runs)
{
    if (items.empty()) {
        state = 2;
        runs.runs.clear();
        runs.items = nullptr;
        runs.devicePool = nullptr;
        return false;
    }
    std::lock_guard<std::mutex> guard(lock);
    const auto none = [&runs] {
        runs.runs.clear();
        runs.items = nullptr;
        runs.devicePool = nullptr;
        return false;
    };
    if (runs.items == &items) {
        done += runs.count;
        if (state == 2) {
            --working;
            return none();
        }
    } else {
        if (state == 2 || working >= threadLimit)
            return none();
        ++working;
    }
    CutContentRuns(runs);
    runs.items = &items;
    runs.devicePool = this;
    return true;
}

void TGroopPoolDevice::ReleaseThread()
{
    std::lock_guard<std::mutex> guard(lock);
    --working;
}

void TGroopPoolDevice::FreeItems()
{
    items.clear();
}
