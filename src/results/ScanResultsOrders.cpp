// The orders the user sets on the results: the item order and the group
// order with their directions (the search orders the files of its next
// batches by the item order), and the rules of the commands that wait for
// the search to finish: the unique files and the order by size.

#include "results/ScanResults.h"
#include "scan/Scan.h"

namespace {

// The key of a signed order, 0 outside the table.
std::int32_t KeyOf(std::int32_t order, std::int32_t keys)
{
    const std::int32_t key = order < 0 ? -order : order;
    return key <= keys ? key : 0;
}

// A signed order taken apart: its key, and its direction unless it is 0.
void TakeOrder(std::int32_t order, std::int32_t keys, std::int32_t& key, bool& ascending)
{
    key = KeyOf(order, keys);
    if (order != 0)
        ascending = order > 0;
}

} // namespace

void TScanResults::SetItemOrder(std::int32_t order)
{
    TChange change(*this);
    RaiseChanged(Orders);
    TakeOrder(order, kItemOrderKeys, itemKey_, itemAscending_);
}

void TScanResults::SetGroupOrder(std::int32_t order)
{
    TChange change(*this);
    RaiseChanged(Orders);
    TakeOrder(order, kGroupOrderKeys, groupKey_, groupAscending_);
}

void TScanResults::OrderItemsBy(std::int32_t code)
{
    TChange change(*this);
    SetItemOrder(itemAscending_ ? code : -code);
    SortItemsOfGroups();
}

void TScanResults::OrderGroupsBy(std::int32_t code)
{
    if (KeyOf(code, kGroupOrderKeys) == 0)
        return;
    TChange change(*this);
    RaiseChanged(Orders);
    if (GroupOrderChoiceCounts())
        groupKey_ = code;
    SortGroupsBy(groupAscending_ ? code : -code);
}

void TScanResults::SetItemOrderDirection(bool ascending)
{
    TChange change(*this);
    RaiseChanged(Orders);
    itemAscending_ = ascending;
    SortItemsOfGroups();
}

void TScanResults::SetGroupOrderDirection(bool ascending)
{
    TChange change(*this);
    RaiseChanged(Orders);
    if (groupKey_ != 0) {
        groupAscending_ = ascending;
        SortGroups();
    } else if (ascending != groupAscending_) {
        // No key: the direction turns the order the groups are seen in.
        ReverseGroupList();
    }
}

bool TScanResults::OrderBySize()
{
    if (!IsSearchSettled())
        return false;
    TChange change(*this);
    OrderItemsBy(eItemOrder::BySize);
    OrderGroupsBy(eGroupOrder::ByMasterSize);
    return true;
}

bool TScanResults::IsSearchSettled() const
{
    return scan_ != nullptr && scan_->IsFinished(true);
}

bool TScanResults::CanShowSingleItems() const
{
    return IsSearchSettled() && !(scan_->Criteria.Mode == 2 && scan_->Params.DisplayGroupsWith1Item);
}
