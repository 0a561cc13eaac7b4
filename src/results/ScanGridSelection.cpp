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
    TScanResults::TChange change(results_);
    if (clear)
        results_.ClearSelection();
    // A column left of the cells (a press outside them) holds no file.
    results_.SelectBlock(std::min(row1, row2) - 1, std::max(row1, row2) - 1, std::min(col1, col2) - 1,
                         std::max(col1, col2) - 1);
}

void TScanDrawGrid::SetGroupSelection(int row, bool select)
{
    if (const TGroupItems* group = GetGroupOfRow(row))
        results_.SelectGroup(*group, select);
}

void TScanDrawGrid::SetColumnSelection(int col, bool select)
{
    results_.SelectColumn(col - 1, select);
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
    results_.MoveSelection(current, next);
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

void TScanDrawGrid::GotoNextSelectedItem()
{
    if (TScanItem* target = results_.NextSelectedItem()) {
        GotoItem(target, true);
        InvalidateGrid();
    }
}

void TScanDrawGrid::GotoPreviousSelectedItem()
{
    if (TScanItem* target = results_.PreviousSelectedItem()) {
        GotoItem(target, true);
        InvalidateGrid();
    }
}

void TScanDrawGrid::GotoNextSelectedGroup()
{
    GotoSelectedGroup(results_.SelectedItemOfGroup(true));
}

void TScanDrawGrid::GotoPreviousSelectedGroup()
{
    GotoSelectedGroup(results_.SelectedItemOfGroup(false));
}

void TScanDrawGrid::GotoSelectedGroup(TScanItem* target)
{
    if (target == nullptr)
        return;
    GotoItem(target, true);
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
