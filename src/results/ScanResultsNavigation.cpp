// The selection by places in the shown list: a group's files, a column of
// every group, a block of groups and columns, the one selected file moved to
// another; and the files the Go to commands go to from the navigation item.

#include <algorithm>

#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"

namespace {

TGroupItems* GroupOfItem(const TScanItem* item)
{
    return item != nullptr && item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
}

int IndexInGroup(const TGroupItems& group, const TScanItem* item)
{
    const auto at = std::find(group.items.begin(), group.items.end(), item);
    return at != group.items.end() ? int(at - group.items.begin()) : -1;
}

} // namespace

// --- Selection by places -------------------------------------------------------------------

void TScanResults::SelectGroup(const TGroupItems& group, bool select)
{
    TChange change(*this);
    const bool autoHide = group.AutoHide();
    for (TScanItem* item : group.items) {
        if (states_.IsHiddenOrGone(item, autoHide))
            continue;
        if (select)
            SelectItem(item);
        else
            UnselectItem(item);
    }
}

void TScanResults::SelectColumn(int position, bool select)
{
    if (position < 0)
        return;
    TChange change(*this);
    for (const TGroupItems* group : *groups_) {
        if (group == nullptr || group->Count() <= position)
            continue;
        TScanItem* item = states_.GetVisibleItem(*group, position);
        if (select)
            SelectItem(item);
        else
            UnselectItem(item);
    }
}

bool TScanResults::ColumnAllSelected(int position) const
{
    if (position < 0 || selectedItems_.empty())
        return false;
    int present = 0;
    int selected = 0;
    for (const TGroupItems* group : *groups_) {
        if (group == nullptr || group->Count() <= position)
            continue;
        const TScanItem* item = states_.GetVisibleItem(*group, position);
        if (!selectedItems_.Selectable(item))
            continue;
        ++present;
        selected += selectedItems_.Contains(item) ? 1 : 0;
    }
    return selected != 0 && selected == present;
}

bool TScanResults::GroupAllSelected(const TGroupItems& group) const
{
    const sGroupStats stats = states_.GetStats(group);
    return stats.Selected != 0 && stats.PresentVisible == stats.SelectedPresent;
}

bool TScanResults::AllSelected() const
{
    return std::none_of(groups_->begin(), groups_->end(), [this](const TGroupItems* group) {
        if (group == nullptr)
            return false;
        const sGroupStats stats = states_.GetStats(*group);
        return stats.PresentVisible != stats.SelectedPresent;
    });
}

void TScanResults::SelectBlock(int firstPlace, int lastPlace, int firstPosition, int lastPosition)
{
    if (firstPlace < 0 || firstPosition < 0)
        return;
    TChange change(*this);
    for (int place = firstPlace; place <= lastPlace; ++place) {
        if (place >= int(groups_->size()))
            break;
        const TGroupItems* group = (*groups_)[std::size_t(place)];
        if (group == nullptr)
            break;
        // One walk over the group's visible files.
        int position = -1;
        const bool autoHide = group->AutoHide();
        for (TScanItem* item : group->items) {
            if (states_.IsHiddenOrGone(item, autoHide))
                continue;
            ++position;
            if (position > lastPosition)
                break;
            if (position >= firstPosition)
                SelectItem(item);
        }
    }
}

void TScanResults::MoveSelection(TScanItem* from, TScanItem* to)
{
    TChange change(*this);
    UnselectItem(from);
    SelectItem(to);
}

// --- Going to selected files ---------------------------------------------------------------

TScanItem* TScanResults::NextSelectedItem() const
{
    if (selectedItems_.empty())
        return nullptr;
    TGroupItems* group = GroupOfItem(navItem_);
    if (navItem_ == nullptr || group == nullptr)
        return selectedItems_.front();
    const int next = states_.NextSelectedIndex(*group, IndexInGroup(*group, navItem_) + 1);
    if (next >= 0)
        return (*group)[next];
    if (TGroupItems* other = FindNextSelectedGroup(group))
        return (*other)[states_.NextSelectedIndex(*other, 0)];
    return navItem_;
}

TScanItem* TScanResults::PreviousSelectedItem() const
{
    if (selectedItems_.empty())
        return nullptr;
    TGroupItems* group = GroupOfItem(navItem_);
    if (navItem_ == nullptr || group == nullptr)
        return selectedItems_.front();
    const int index = IndexInGroup(*group, navItem_);
    const int previous = index > 0 ? states_.PrevSelectedIndex(*group, index - 1) : -1;
    if (previous >= 0)
        return (*group)[previous];
    if (TGroupItems* other = FindPreviousSelectedGroup(group))
        return (*other)[states_.PrevSelectedIndex(*other, other->Count() - 1)];
    return navItem_;
}

TScanItem* TScanResults::SelectedItemOfGroup(bool next) const
{
    if (selectedItems_.empty())
        return nullptr;
    TGroupItems* group = GroupOfItem(navItem_);
    if (navItem_ == nullptr || group == nullptr)
        return selectedItems_.front();
    TGroupItems* found = next ? FindNextSelectedGroup(group) : FindPreviousSelectedGroup(group);
    return found != nullptr ? (*found)[states_.NextSelectedIndex(*found, 0)] : nullptr;
}
