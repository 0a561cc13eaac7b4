#pragma once

// A comparison pool of a search and its per-device work pools: the files of
// one search split by physical device, handed out to worker threads in
// batches, the groups of duplicates found so far, the pool's status and the
// counters of the result page, and the end of a pool run.
//
// Thread-safety: a device pool's batch fields change only under its lock;
// the worker list, paused count and workers' status changes are guarded by
// the scan's lock; the found-groups list has its own lock when switched on.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <utility>
#include <vector>

#include <QString>

#include "scan/ScanContext.h"

class TGroupItems;
class TGroupPool;
class TScanItem;
struct sFoundFile;

using TItemList = std::vector<std::unique_ptr<TScanItem>>;

class TGroopPoolDevice;

// A media worker's batch: items first to last inclusive of one device pool.
struct sItemRange
{
    std::int32_t first = -1;
    std::int32_t last = -1;
    TItemList* items = nullptr;
    TGroopPoolDevice* devicePool = nullptr;
};

// An identical-files worker's batch: runs of equal sort key, inclusive.
struct sItemRuns
{
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    std::int32_t first = -1; // the first item the last cut passed over
    std::int32_t count = 0;  // items passed over by the last cut
    TItemList* items = nullptr;
    TGroopPoolDevice* devicePool = nullptr;
};

// The groups found by a pool; owns them. The lock exists only when switched
// on (pools whose workers make groups on their own threads).
class TGroup_GroupItems
{
public:
    explicit TGroup_GroupItems(TGroupPool* owner) : owner(owner) {}
    ~TGroup_GroupItems();
    TGroup_GroupItems(const TGroup_GroupItems&) = delete;
    TGroup_GroupItems& operator=(const TGroup_GroupItems&) = delete;

    void SetLocking(bool on);
    void Add(TGroupItems* group);
    void AddGroups(const std::vector<TGroupItems*>& groups);
    void Clear();
    int Count() const { return int(groups.size()); }

    std::vector<TGroupItems*> groups;
    std::unique_ptr<std::recursive_mutex> lock;
    TGroupPool* owner;
};

class TGroupPool : public TPoolContext
{
public:
    // Takes the kind's sort key, tolerance flag, metadata extension set and
    // same-content switch from the search, and the items' comparers. Device
    // pools are added after (AddDevicePool, or InitDevicePools from the
    // search's device list).
    TGroupPool(TScanContext* scan, std::int32_t mediaKind);
    virtual ~TGroupPool();
    TGroupPool(const TGroupPool&) = delete;
    TGroupPool& operator=(const TGroupPool&) = delete;

    // The worker operations each pool supplies; the base does nothing.
    virtual void StartScan() {}
    virtual void Stop() {}
    virtual void Pause() {}
    virtual void Resume() {}

    // One device pool per physical device of the search's list.
    void InitDevicePools();
    // Appends a device pool; its thread limit is at least 1.
    TGroopPoolDevice* AddDevicePool(const QString& name, std::int32_t threadLimit, bool removableOrRemote);

    void GetNextMediaBatch(sItemRange& range);
    bool GetNextContentBatch(sItemRuns& runs);
    void CollectItems(std::vector<TScanItem*>& list, bool onlyUngrouped) const;
    TScanItem* AddNewItem(int deviceIndex, sFoundFile& found, bool copy);
    void OnGroupPoolTerminated();
    void FreeWorkData(bool keepResults);
    void PostThreadCounts();
    void SetPaused();
    void MergeDevicePools();
    std::int32_t GetThreadCount() const;
    std::int32_t GetFilesCount();
    void AddProgress(std::int32_t& done, std::int32_t& total);
    TGroupItems* NewGroup(TScanItem* first, TScanItem* second);
    void ResetStatus() { status = eSStatus::WaitingRun; }
    // The single items that joined no group become groups of one, handed to
    // the search.
    void ListUnmatchedItems();
    // Expires with the pool: work queued to the main thread checks it.
    std::weak_ptr<int> Alive() const { return alive_; }

    std::vector<void*> workers; // the running workers; under the scan's lock
    std::int32_t pausedWorkers = 0;
    // The workers a run starts: the readers of its archive members.
    std::int32_t readers = 1;
    std::vector<std::unique_ptr<TGroopPoolDevice>> devicePools;
    std::unique_ptr<TGroup_GroupItems> foundGroups;
    std::int32_t status = eSStatus::WaitingRun;
    std::int32_t filesToScan = -1;
    // The private heap of the pool's sub-hash arrays, released at once.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> heap;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The work pool of one physical device inside a comparison pool.
class TGroopPoolDevice
{
public:
    explicit TGroopPoolDevice(TGroupPool* pool);
    virtual ~TGroopPoolDevice();
    TGroopPoolDevice(const TGroopPoolDevice&) = delete;
    TGroopPoolDevice& operator=(const TGroopPoolDevice&) = delete;

    void Init(const QString& deviceName, std::int32_t limit, bool removable);
    TScanItem* AddNewItem(sFoundFile& found, bool copy);
    bool NextMediaRange(sItemRange& range);
    bool NextContentRuns(sItemRuns& runs);
    // The content batch that follows the item at after (-1: the first
    // batch), as NextContentRuns cuts them: its runs of two or more items of
    // equal sort key into runs, and its last item.
    std::int32_t ContentCut(std::int32_t after, std::vector<std::pair<std::int32_t, std::int32_t>>& runs) const;
    void ReleaseThread();
    void FreeItems();

    QString name;
    std::int32_t threadLimit = 1;
    std::int32_t working = 0;
    std::int32_t done = 0;
    std::int32_t lastIndex = -1;
    std::int32_t state = 0; // 0 open, 2 exhausted
    std::mutex lock;
    TItemList items;
    TGroupPool* pool;
    bool removableOrRemote = false;

private:
    void CutMediaRange();
    void CutContentRuns(sItemRuns& runs);
    void SetRange(sItemRange& range, std::int32_t first);
};
