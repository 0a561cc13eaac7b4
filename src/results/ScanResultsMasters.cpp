// The places of the files in their groups as the user sets them: a new
// master, new masters for the selection, a file moved within its group, and
// the pairs of selected files recorded as never similar or taken out of the
// search's list again.

#include <algorithm>
#include <vector>

#include "results/ScanResults.h"
#include "scan/ForceSimilarity.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

TGroupItems* GroupOf(const TScanItem* item)
{
    return item != nullptr && item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
}

int IndexOf(const TGroupItems& group, const TScanItem* item)
{
    const auto found = std::find(group.items.begin(), group.items.end(), item);
    return found == group.items.end() ? -1 : int(found - group.items.begin());
}

} // namespace

bool TScanResults::SetMaster(TScanItem* item)
{
    TGroupItems* group = GroupOf(item);
    if (group == nullptr)
        return false;
    TChange change(*this);
    const TScanItem* former = group->SetMaster(item);
    if (scan_ != nullptr && former != nullptr)
        scan_->AddMasterVolume(std::int64_t(item->size) - std::int64_t(former->size));
    RaiseChanged(ItemOrder);
    return true;
}

bool TScanResults::SetMasters()
{
    if (selectedItems_.empty())
        return true;
    const std::vector<TScanItem*> items = selectedItems_.Items();
    for (const TScanItem* item : items) {
        const TGroupItems* group = GroupOf(item);
        if (group != nullptr && states_.GetSelectedCount(*group, true) > 1)
            return false;
    }
    TChange change(*this);
    for (TScanItem* item : items) {
        TGroupItems* group = GroupOf(item);
        if (group == nullptr)
            continue;
        const TScanItem* former = group->SetMaster(item);
        if (scan_ != nullptr && former != nullptr && former != item)
            scan_->AddMasterVolume(std::int64_t(item->size) - std::int64_t(former->size));
    }
    RaiseChanged(ItemOrder);
    return true;
}

bool TScanResults::MoveItem(TScanItem* item, const TScanItem* target)
{
    TGroupItems* group = GroupOf(item);
    if (group == nullptr || target == nullptr)
        return false;
    const int from = IndexOf(*group, item);
    const int to = IndexOf(*group, target);
    if (from < 0 || to < 0)
        return false;
    const TScanItem* master = group->items.front();
    if (group->MoveItem(from, to) != 0)
        return false;
    TChange change(*this);
    if (from != 0 && to != 0) {
        RaiseChanged(ItemPlaces);
        return true;
    }
    if (scan_ != nullptr)
        scan_->AddMasterVolume(std::int64_t(group->items.front()->size) - std::int64_t(master->size));
    RaiseChanged(ItemOrder);
    return true;
}

// --- Pairs never similar ---------------------------------------------------------------------

bool TScanResults::CanForceNotSimilar() const
{
    if (scan_ == nullptr)
        return false;
    for (const TGroupItems* group : *groups_)
        if (states_.GetSelectedCount(*group, false) == 1)
            return false;
    // Pairs the list holds all already leave nothing to record; the walk
    // ends at the first pair it does not hold.
    bool anyPair = false;
    std::vector<TScanItem*> selected;
    for (const TGroupItems* group : *groups_) {
        if (states_.GetSelectedCount(*group, false) < 2)
            continue;
        selected.clear();
        states_.GetSelectedItems(*group, selected);
        for (std::size_t i = 0; i < selected.size(); ++i)
            for (std::size_t j = i + 1; j < selected.size(); ++j) {
                if (!scan_->ForceSimilarity().Contains(selected[i], selected[j]))
                    return true;
                anyPair = true;
            }
    }
    return !anyPair;
}

QString TScanResults::ForceNotSimilar()
{
    if (!CanForceNotSimilar())
        return QString();
    std::vector<TScanItem*> a;
    std::vector<TScanItem*> b;
    std::vector<TScanItem*> selected;
    for (const TGroupItems* group : *groups_) {
        selected.clear();
        states_.GetSelectedItems(*group, selected);
        for (std::size_t i = 0; i < selected.size(); ++i)
            for (std::size_t j = i + 1; j < selected.size(); ++j) {
                a.push_back(selected[i]);
                b.push_back(selected[j]);
            }
    }
    return scan_->ForceSimilarity().AddPairs(QString(), a, b);
}

bool TScanResults::IsNeverSimilar(const TScanItem* a, const TScanItem* b) const
{
    return scan_ != nullptr && scan_->ForceSimilarity().Contains(a, b);
}

bool TScanResults::CanCancelForceNotSimilar() const
{
    if (scan_ == nullptr || selectedItems_.size() != 2)
        return false;
    auto at = selectedItems_.begin();
    const TScanItem* first = *at;
    const TScanItem* second = *++at;
    return scan_->ForceSimilarity().Contains(first, second);
}

QString TScanResults::CancelForceNotSimilar()
{
    if (!CanCancelForceNotSimilar())
        return QString();
    auto at = selectedItems_.begin();
    TScanItem* first = *at;
    TScanItem* second = *++at;
    return scan_->ForceSimilarity().RemovePair(first, second);
}
