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
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

class TGroupItems;
class TGroupPool;
class TScan;
class TScanItem;
struct sFoundFile;

// The status of a pool, and of a search.
namespace eSStatus {
enum : std::int32_t { WaitingRun = 0, Run = 1, Pausing = 2, Pause = 3, Aborting = 4, Aboarted = 5, Ending = 6, Ended = 7 };
}
QString GroupPoolStatusText(std::int32_t status);

// A monotonic millisecond count, 64 bits (never wraps).
std::uint64_t TickCount64();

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
    std::int32_t count = 0; // items passed over by the last cut
    TItemList* items = nullptr;
    TGroopPoolDevice* devicePool = nullptr;
};

// How the pool compares items: sort keys for the run cut and the merge, and
// the same-content test of the groups. A pool starts with the items' own
// (TScanItem::SameSortKey, CompareSortKey, IsSameContent).
struct sItemComparers
{
    std::function<bool(const TScanItem*, const TScanItem*)> SameSortKey;
    // Sign of A against B by the pool's sort key.
    std::function<int(const TScanItem*, const TScanItem*)> CompareSortKey;
    std::function<bool(const TScanItem*, const TScanItem*, int percent)> IsSameContent;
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

class TGroupPool
{
public:
    // Takes the kind's sort key, tolerance flag, metadata extension set and
    // same-content switch from the search. Device pools are added after
    // (AddDevicePool, or InitDevicePools from the program's device list).
    TGroupPool(TScan* scan, std::int32_t mediaKind);
    virtual ~TGroupPool();
    TGroupPool(const TGroupPool&) = delete;
    TGroupPool& operator=(const TGroupPool&) = delete;

    // The worker operations each pool supplies; the base does nothing.
    virtual void StartScan() {}
    virtual void Stop() {}
    virtual void Pause() {}
    virtual void Resume() {}

    // One device pool per physical device of the program's list.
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
    bool IsGroupFiltered(const TGroupItems* group) const;
    std::int32_t GetThreadCount() const;
    std::int32_t GetFilesCount();
    void AddProgress(std::int32_t& done, std::int32_t& total);
    void PumpMessages();
    TGroupItems* NewGroup(TScanItem* first, TScanItem* second);
    void ResetStatus() { status = eSStatus::WaitingRun; }
    // The single items that joined no group become groups of one, handed to
    // the search.
    void ListUnmatchedItems();

    // The lower-cased extension (with its dot) belongs to the pool's metadata
    // extension set; false when the pool has none.
    bool HasMetadataExtension(const QString& extension) const;
    bool HasMetadataExtensionSet() const { return !metadataExtensions.isEmpty(); }

    std::vector<void*> workers; // the running workers; under the scan's lock
    std::int32_t pausedWorkers = 0;
    std::vector<std::unique_ptr<TGroopPoolDevice>> devicePools;
    std::unique_ptr<TGroup_GroupItems> foundGroups;
    std::uint64_t pumpDeadline = 0;
    std::int32_t status = eSStatus::WaitingRun;
    std::int32_t filesToScan = -1;
    std::int32_t displayFilter = 0;
    TScan* scan;
    std::int32_t mediaKind; // 0 identical files, 1 image, 2 video, 3 audio
    std::int32_t sortKey = 0;
    bool toleranceCriteria = false;
    QString metadataExtensions;
    bool sameContentSubgroups = false;
    // The private heap of the pool's sub-hash arrays, released at once.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> heap;
    // Copies of the settings FileSizeThreshold_1, Coverage100_1,
    // FileSizeThreshold_2, Coverage100_2 and the kind's extension list.
    std::int32_t fileSizeThreshold1 = 0;
    std::int32_t coverage1 = 100;
    std::int32_t fileSizeThreshold2 = 0;
    std::int32_t coverage2 = 100;
    QString coverageExtensions;
    sItemComparers comparers;
    // Runs the application's pending events (the message pump).
    std::function<void()> processEvents;
    // The monotonic clock of the pump (replaceable by tests).
    std::function<std::uint64_t()> tickCount = TickCount64;

private:
    // Expires with the pool: work queued to the main thread checks it.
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
