// The orders the user sets on the results: the item order and the group
// order with their directions (the search keeps them for the files and
// groups of its next batches), and the rules of the commands that wait for
// the search to finish: the unique files and the order by size.

#include "results/ScanResults.h"
#include "scan/Scan.h"

namespace {

std::int32_t Magnitude(std::int32_t order)
{
    return order < 0 ? -order : order;
}

} // namespace

std::int32_t TScanResults::ItemOrderCode() const
{
    return scan_ != nullptr ? scan_->ItemOrder() : 0;
}

std::int32_t TScanResults::GroupOrderCode() const
{
    return scan_ != nullptr ? scan_->GroupOrder() : 0;
}

void TScanResults::SetItemOrder(std::int32_t order)
{
    if (scan_ != nullptr)
        scan_->SetItemOrder(order);
}

void TScanResults::SetGroupOrder(std::int32_t order)
{
    if (scan_ != nullptr)
        scan_->SetGroupOrder(order);
}

bool TScanResults::SetGroupOrderAndSort(std::int32_t code, bool ascending)
{
    if (scan_ == nullptr)
        return false;
    scan_->SetGroupOrder(ascending ? code : -code);
    SortGroups();
    return true;
}

bool TScanResults::SetItemOrderDirection(bool ascending)
{
    if (scan_ == nullptr)
        return false;
    const std::int32_t code = Magnitude(scan_->ItemOrder());
    scan_->SetItemOrder(ascending ? code : -code);
    SortItemsOfGroups();
    return true;
}

bool TScanResults::SetGroupOrderDirection(bool ascending)
{
    if (scan_ == nullptr)
        return false;
    const std::int32_t code = Magnitude(scan_->GroupOrder());
    scan_->SetGroupOrder(ascending ? code : -code);
    SortGroups();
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
