#pragma once

// What makes a pool's groups independent of its threads' timing.
//
// TBatchOrder hands the batches of a pool's device pools on in one order,
// whatever order their workers finish them in: the device pools' order, and
// within each the order of its items. The batches of a device pool cover its
// items without gap or overlap, so a batch waits exactly until every batch
// before it has come.
//
// A media pool files its ranges on a thread of its own, while the windows
// read and reorder the groups already shown: the filing decides, the main
// thread makes. TFiledGroups is the filing's side: which group each filed
// item belongs to and who its members are, by group number; sFiling lists
// what the filing of one range decided (a new group, an item joining one), in
// order, for the main thread to make into groups (TWorkerPool::ApplyFiling).
//
// Thread-safety: none of their own. A TBatchOrder is used under its owner's
// lock; a TFiledGroups and the sFiling it fills belong to the filing thread
// until the sFiling is handed to the main thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"

class TPoolContext;

template <typename T>
class TBatchOrder
{
public:
    // The device pools of the pool, in their order; they keep their items
    // while batches come.
    explicit TBatchOrder(const std::vector<std::unique_ptr<TGroopPoolDevice>>& devices) : devices_(devices) {}

    // A finished batch: the items first to last of the device pool.
    void Put(const TGroopPoolDevice* device, std::int32_t first, std::int32_t last, T value)
    {
        waiting_.insert_or_assign(sKey{DeviceIndex(device), first}, sWaiting{last, std::move(value)});
    }
    // The next batch in order, when it has come: false when it has not (or
    // every item is through).
    bool Next(T& value)
    {
        for (;;) {
            if (device_ >= std::int32_t(devices_.size()))
                return false;
            if (next_ < std::int32_t(devices_[std::size_t(device_)]->items.size()))
                break;
            ++device_;
            next_ = 0;
        }
        const auto found = waiting_.find(sKey{device_, next_});
        if (found == waiting_.end())
            return false;
        Take(found, value);
        return true;
    }
    // The first batch waiting, passing over the batches missing before it:
    // for when none of them can come any more. False when none waits.
    bool NextPassingGaps(T& value)
    {
        if (waiting_.empty())
            return false;
        Take(waiting_.begin(), value);
        return true;
    }
    bool Empty() const { return waiting_.empty(); }

private:
    struct sKey
    {
        std::int32_t device;
        std::int32_t first;
        bool operator<(const sKey& o) const { return device != o.device ? device < o.device : first < o.first; }
    };
    struct sWaiting
    {
        std::int32_t last;
        T value;
    };

    std::int32_t DeviceIndex(const TGroopPoolDevice* device) const
    {
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].get() == device)
                return std::int32_t(i);
        // An unknown device pool comes after the pool's own.
        return std::int32_t(devices_.size());
    }
    void Take(typename std::map<sKey, sWaiting>::iterator at, T& value)
    {
        device_ = at->first.device;
        next_ = at->second.last + 1;
        value = std::move(at->second.value);
        waiting_.erase(at);
    }

    const std::vector<std::unique_ptr<TGroopPoolDevice>>& devices_;
    std::map<sKey, sWaiting> waiting_;
    // Where the next batch starts.
    std::int32_t device_ = 0;
    std::int32_t next_ = 0;
};

// One decision of a range's filing, with what the filing could make of it
// already without touching what the main thread reads: the items' display
// states and the new group, empty.
struct sFilingStep
{
    enum class eKind : std::uint8_t {
        NewGroup, // item (the master) and second make group
        Add,      // item joins group; an updated item when updated is set
    };
    eKind kind = eKind::Add;
    bool updated = false;
    std::int32_t group = -1;
    TScanItem* item = nullptr;
    TScanItem* second = nullptr;
    // The member whose content the added item (second, for a new group)
    // shares, when the pool marks same-content subgroups; null when none.
    TScanItem* sameContent = nullptr;
    std::unique_ptr<sItemDisplay> display;
    std::unique_ptr<sItemDisplay> secondDisplay;
    std::unique_ptr<TGroupItems> made;
};

// What the filing of one range decided, in order.
struct sFiling
{
    // Whether the filing is to stop before its next item.
    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

    std::vector<sFilingStep> steps;
    // Null: the filing runs to the end of its range.
    const std::atomic<bool>* stop = nullptr;
};

class TFiledGroups
{
public:
    // The pool's same-content switch and comparer decide the subgroups; the
    // groups are made for it.
    explicit TFiledGroups(TPoolContext* pool) : pool_(pool) {}

    // The item's group number; -1 when it is in none.
    std::int32_t GroupOf(const TScanItem* item) const;
    bool Grouped(const TScanItem* item) const { return GroupOf(item) >= 0; }
    // The item joins the group of the grouped candidate, as an updated item.
    void Join(const TScanItem* candidate, TScanItem* item, sFiling& filing);
    // A new group of first (its master) and second; its number.
    std::int32_t Make(TScanItem* first, TScanItem* second, sFiling& filing);
    // The item joins the group.
    void Add(std::int32_t group, TScanItem* item, bool updated, sFiling& filing);
    // Forgets every group (the end of a run).
    void Clear();
    std::int32_t Count() const { return std::int32_t(members_.size()); }

private:
    // The first member, in the order they joined, whose content the item
    // shares, compared as a group compares a new item; null when none or when
    // the pool does not mark same-content subgroups.
    TScanItem* SameContent(std::int32_t group, TScanItem* item) const;
    void SetGroupOf(TScanItem* item, std::int32_t group);

    TPoolContext* pool_;
    // Each member's group number is kept in its sub-hash holder, which the
    // filing reads anyway; here only for an item without one.
    std::unordered_map<const TScanItem*, std::int32_t> groupOf_;
    std::vector<std::vector<TScanItem*>> members_;
};
