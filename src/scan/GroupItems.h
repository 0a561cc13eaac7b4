#pragma once

// A group of duplicates: the scan items a pool found to match, the first
// being the group's master. The group only refers to its items; they belong
// to the device pools of their pool. sNewGroups carries what one grouping
// step made from a pool to the search; sGroupStats summarises one group.
//
// Thread-safety: none of its own. Groups are made and extended on the main
// thread (a media pool's filing thread decides, the main thread makes) or
// inside the found-groups list's lock; readers use the main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "lib/FixedBlockPool.h"

class TPoolContext;
class TScanItem;
struct sItemDisplay;

// The percent difference of two non-negative numbers: 0 when equal, else
// 100 x (1 - smaller / larger).
double PercentDifference(double a, double b);

// Groups come from a pool of blocks of their size: a search may hold one
// for every two files, and the general allocator would round each up.
class TGroupItems : public TPoolAllocated<TGroupItems>
{
public:
    // kind: 0 group of a search, 1 group of single items, 2 group of a
    // duplicate-folder search. The first item becomes the master.
    TGroupItems(TPoolContext* pool, std::int32_t kind, TScanItem* second, TScanItem* first);
    // An empty group, its items to come.
    TGroupItems(TPoolContext* pool, std::int32_t kind) : Pool(pool), Kind(std::int8_t(kind)) {}
    TGroupItems(const TGroupItems&) = delete;
    TGroupItems& operator=(const TGroupItems&) = delete;

    int Count() const { return int(items.size()); }
    TScanItem* operator[](int i) const { return items[std::size_t(i)]; }

    void AddItem(TScanItem* item);
    // Appends the item as AddItem does, with the answer of its same-content
    // comparison given: the member whose content it shares (null: none);
    // display: the item's display state made already (MakeDisplay with the
    // group's compare flag), null to make it here. For a pool that decided
    // both on the thread that files its items.
    void AddItemSharing(TScanItem* item, TScanItem* sameContent, std::unique_ptr<sItemDisplay> display = nullptr);
    std::uint64_t GetGroupKey() const;
    TScanItem* SetMaster(TScanItem* item);
    bool HasItemInFolder(const QString& folder, bool exact) const;
    bool MixesFolderSets() const;
    std::int64_t ReverseOrder();
    int MoveItem(int current, int newIndex);
    // Whether the group's search hides deleted and moved files as hidden
    // ones (the results read it for the files' view).
    bool AutoHide() const;
    // itemOrder: the search's item order (0 none); compareByOrder gives the
    // signed comparison of two items for that order.
    // (TScanItem::CompareByOrder).
    std::int64_t SortItems(std::int32_t itemOrder,
                           std::int64_t (*compareByOrder)(const TScanItem*, const TScanItem*, std::int32_t));
    void MoveBlock(int first, int last, int destination);

    // A search holds a group for every two or three of its files: the
    // fields are laid out without gaps.
    std::vector<TScanItem*> items;
    std::uint64_t TotalSize = 0;
    TPoolContext* Pool = nullptr;
    std::int32_t GroupId = -1;
    // The group's place among the groups of its results' view, shown or
    // hidden: the results keep it so that a group shown again returns where
    // it stood.
    std::int32_t Place = 0;
    std::int16_t HighlightCount = 0;
    std::int16_t IdenticalCount = 0;
    std::int8_t Kind = 0;
    std::int8_t HighlightType = 0; // the criterion number
    bool Hidden = false;
    // Counted by its search (which in SearchFilesMode waits until the group
    // mixes the folder sets).
    bool Placed = false;

private:
    // Appends the item with its display state (made here when none is
    // given); whether it is to be compared for a same-content subgroup.
    bool Append(TScanItem* item, std::unique_ptr<sItemDisplay> display = nullptr);
    // The item takes the subgroup of the member with its content.
    void ShareSubgroup(TScanItem* item, TScanItem* member);
};

static_assert(sizeof(TGroupItems) == 56, "a group takes 56 bytes");

struct sNewGroups
{
    void Init(std::int8_t newKind);
    void AddGroup(TGroupItems* group);
    void AddUpdatedItem(TScanItem* item);
    bool IsEmpty() const { return !hasGroups && !hasUpdated; }
    void Free();

    // Not owned.
    std::vector<TGroupItems*> groups;
    std::vector<TScanItem*> updatedItems;
    // Filled by the search as it counts the record: the groups it placed, in
    // order (the new ones, and older ones that an added item made mix the
    // folder sets); the windows list these.
    std::vector<TGroupItems*> placed;
    bool hasGroups = false;
    bool hasUpdated = false;
    std::int8_t kind = 0;
};
