// The results grid's selection: the selection shown as its results tell it,
// the selection of ranges, groups and columns through the results' building
// blocks, the arrow keys' move, the Select menu's commands that need the
// clicked cell, going to an item, and the two questions asked about the
// selection.

#include <algorithm>
#include <map>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

// The arrow keys' virtual-key codes.
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

// The remembered answers' item indexes.
constexpr int kRemoveAllAlwaysYes = 1;
constexpr int kReplaceMasterAlwaysNo = 1;

// Calls visit on each visible item of the group, in order (the items
// TItemStates::GetVisibleItem counts).
template <class F>
void ForEachVisibleItem(const TItemStates& states, const TGroupItems& group, F visit)
{
    const bool autoHide = group.AutoHide();
    for (TScanItem* item : group.items)
        if (!states.IsHiddenOrGone(item, autoHide))
            visit(item);
}

} // namespace

IScanGridPage* TScanDrawGrid::GridPage() const
{
    return Scan != nullptr ? dynamic_cast<IScanGridPage*>(Scan->Page()) : nullptr;
}

// --- Showing the selection ------------------------------------------------------------------

void TScanDrawGrid::SelectionRefresh()
{
    const std::uint64_t told = selectionTold_;
    results_.Commit();
    if (selectionTold_ == told)
        UpdateSelectionInfo(false);
}

void TScanDrawGrid::OnSelectionChanged()
{
    ++selectionTold_;
    if (results_.SelectedItems().empty())
        if (IScanGridPage* page = GridPage())
            page->HideExif();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::UpdateSelectionInfo(bool skipProperties)
{
    InvalidateGrid();
    if (!skipProperties)
        ShowItemProperties();
    if (IScanGridPage* page = GridPage())
        page->ShowSelectionInStatusBar(std::int32_t(results_.SelectedItems().size()), results_.SelectedSize());
}

// --- Operations --------------------------------------------------------------------------

void TScanDrawGrid::SelectSingleItem(TScanItem* item, bool additive)
{
    if (!additive)
        results_.ClearSelection();
    results_.SelectItem(item);
}

void TScanDrawGrid::SelectRange(int col1, int row1, int col2, int row2, bool clear)
{
    if (col1 == 0 || row1 == 0 || col2 == 0 || row2 == 0)
        return;
    if (clear)
        results_.ClearSelection();
    const int firstCol = std::min(col1, col2);
    const int lastCol = std::max(col1, col2);
    // A column left of the cells (a press outside them) holds no file.
    if (firstCol < 1)
        return;
    const int lastRow = std::max(row1, row2);
    for (int row = std::min(row1, row2); row <= lastRow; ++row) {
        if (row - 1 < 0 || row > int(results_.Groups().size()))
            break;
        const TGroupItems* group = results_.Groups()[std::size_t(row - 1)];
        if (group == nullptr)
            break;
        // One walk over the group's visible files per row.
        int position = 0;
        const bool autoHide = group->AutoHide();
        for (TScanItem* item : group->items) {
            if (results_.States().IsHiddenOrGone(item, autoHide))
                continue;
            ++position;
            if (position > lastCol)
                break;
            if (position >= firstCol)
                results_.SelectItem(item);
        }
    }
}

void TScanDrawGrid::ApplyGroupSelection(int row, bool select)
{
    if (const TGroupItems* group = GetGroupOfRow(row))
        ForEachVisibleItem(results_.States(), *group, [this, select](TScanItem* item) {
            if (select)
                results_.SelectItem(item);
            else
                results_.UnselectItem(item);
        });
}

void TScanDrawGrid::SetGroupSelection(int row, bool select)
{
    TScanResults::TChange change(results_);
    ApplyGroupSelection(row, select);
}

void TScanDrawGrid::ApplyColumnSelection(int col, bool select)
{
    if (col < 1)
        return;
    for (const TGroupItems* group : results_.Groups()) {
        if (group == nullptr || group->Count() < col)
            continue;
        TScanItem* item = results_.States().GetVisibleItem(*group, col - 1);
        if (select)
            results_.SelectItem(item);
        else
            results_.UnselectItem(item);
    }
}

void TScanDrawGrid::SetColumnSelection(int col, bool select)
{
    TScanResults::TChange change(results_);
    ApplyColumnSelection(col, select);
}

TScanItem* TScanDrawGrid::MoveSelectionByArrow(int key)
{
    if (results_.SelectedItems().size() != 1)
        return nullptr;
    TScanItem* current = results_.SelectedItems().front();
    int col = -1;
    int row = -1;
    GetCellOfItem(current, col, row);
    if (col < 0 || row < 0)
        return nullptr;
    switch (key) {
    case kKeyLeft:
        --col;
        break;
    case kKeyUp:
        --row;
        break;
    case kKeyRight:
        ++col;
        break;
    case kKeyDown:
        ++row;
        break;
    default:
        return nullptr;
    }
    // Never off the files: GetItemAt is null for row or column 0, past the
    // last group and past a group's visible files.
    TScanItem* next = GetItemAt(col, row);
    if (next == nullptr)
        return nullptr;
    TScanResults::TChange change(results_);
    results_.UnselectItem(current);
    results_.SelectItem(next);
    return next;
}

// --- Commands of the clicked cell ------------------------------------------------------------

void TScanDrawGrid::miReverseColumnClick()
{
    results_.ReverseColumn(ClickCol - 1);
}

void TScanDrawGrid::miReverseLineClick()
{
    // The results tell a reversed row; outside the rows the selection is
    // shown again as it is.
    if (const TGroupItems* group = GetGroupOfRow(ClickRow))
        results_.ReverseGroup(*group);
    else
        UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectAssistantClick()
{
    OpenSelectItemsForm();
}

// --- Going to an item ------------------------------------------------------------------------

void TScanDrawGrid::GotoItem(TScanItem* item, bool setNav)
{
    if (setNav) {
        results_.SetNavItem(item);
        // The target sight moves.
        InvalidateGrid();
    }
    if (IScanGridPage* page = GridPage())
        page->ShowItemInStatusBar(item);
    int col = -1;
    int row = -1;
    GetCellOfItem(item, col, row);
    if (col >= 0 && row >= 0)
        ScrollIntoView(col, row);
}

// --- Going to selected files ---------------------------------------------------------------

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

void TScanDrawGrid::GotoNextSelectedItem()
{
    if (results_.SelectedItems().empty())
        return;
    TScanItem* target = results_.NavItem();
    TGroupItems* group = GroupOfItem(results_.NavItem());
    if (results_.NavItem() == nullptr || group == nullptr) {
        target = results_.SelectedItems().front();
    } else {
        const int next = results_.States().NextSelectedIndex(*group, IndexInGroup(*group, results_.NavItem()) + 1);
        if (next >= 0) {
            target = (*group)[next];
        } else if (TGroupItems* other = results_.FindNextSelectedGroup(group)) {
            target = (*other)[results_.States().NextSelectedIndex(*other, 0)];
        }
    }
    GotoItem(target, true);
    InvalidateGrid();
}

void TScanDrawGrid::GotoPreviousSelectedItem()
{
    if (results_.SelectedItems().empty())
        return;
    TScanItem* target = results_.NavItem();
    TGroupItems* group = GroupOfItem(results_.NavItem());
    if (results_.NavItem() == nullptr || group == nullptr) {
        target = results_.SelectedItems().front();
    } else {
        const int index = IndexInGroup(*group, results_.NavItem());
        const int previous = index > 0 ? results_.States().PrevSelectedIndex(*group, index - 1) : -1;
        if (previous >= 0) {
            target = (*group)[previous];
        } else if (TGroupItems* other = results_.FindPreviousSelectedGroup(group)) {
            target = (*other)[results_.States().PrevSelectedIndex(*other, other->Count() - 1)];
        }
    }
    GotoItem(target, true);
    InvalidateGrid();
}

void TScanDrawGrid::GotoNextSelectedGroup()
{
    GotoSelectedGroup(results_.FindNextSelectedGroup(GroupOfItem(results_.NavItem())));
}

void TScanDrawGrid::GotoPreviousSelectedGroup()
{
    GotoSelectedGroup(results_.FindPreviousSelectedGroup(GroupOfItem(results_.NavItem())));
}

void TScanDrawGrid::GotoSelectedGroup(TGroupItems* found)
{
    if (results_.SelectedItems().empty())
        return;
    if (results_.NavItem() == nullptr || GroupOfItem(results_.NavItem()) == nullptr) {
        GotoItem(results_.SelectedItems().front(), true);
    } else {
        if (found == nullptr)
            return;
        GotoItem((*found)[results_.States().NextSelectedIndex(*found, 0)], true);
    }
    InvalidateGrid();
}

void TScanDrawGrid::ScrollIntoView(int col, int row)
{
    if (col < LeftCol() || col >= LeftCol() + VisibleColCount())
        SetLeftCol(col);
    if (row < TopRow() || row >= TopRow() + VisibleRowCount())
        SetTopRow(row);
}

// --- Questions ---------------------------------------------------------------------------

int TScanDrawGrid::ConfirmWholeGroupDeletion()
{
    return ConfirmWholeGroupDeletion(std::vector<TScanItem*>(results_.SelectedItems().begin(), results_.SelectedItems().end()));
}

int TScanDrawGrid::ConfirmWholeGroupDeletion(const std::vector<TScanItem*>& items)
{
    if (results_.Options().ConfirmRemoveAllDupl == kRemoveAllAlwaysYes)
        return 3;
    if (!results_.TakesWholeGroup(items))
        return 0;
    const QString text = GetLangText(11297) + QStringLiteral("\r\n") + GetLangText(12214);
    return AskKeptAnswer(mainWindow_, eKeptAnswer::RemoveAllDupl, text) == mrYes ? 1 : 2;
}

int TScanDrawGrid::AskReplaceDeletedMasters(TGroupItems* group)
{
    if (Scan == nullptr || !Scan->Criteria.bCompareContent)
        return 0;
    if (results_.Options().ConfirmMasterFileReplacement == kReplaceMasterAlwaysNo)
        return 0;
    if (group != nullptr) {
        if (!results_.States().MasterDeleted(*group)
            || AskKeptAnswer(mainWindow_, eKeptAnswer::MasterFileReplacement, GetLangText(11362)) != mrYes)
            return 0;
        return results_.ReplaceDeletedMasters(group);
    }
    if (!results_.AnyMasterDeleted()
        || AskKeptAnswer(mainWindow_, eKeptAnswer::MasterFileReplacement, GetLangText(11364)) != mrYes)
        return 0;
    return results_.ReplaceDeletedMasters(nullptr);
}
