// The results grid's selection as its controller makes it: ranges, groups
// and columns through the results' building blocks, the arrow keys' move,
// the Select menu's commands that need the clicked cell, the selection
// assistant, going to an item, and the two questions asked about the
// selection.

#include <algorithm>
#include <map>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGridController.h"
#include "results/ScanGridPage.h"
#include "results/ScanResults.h"
#include "results/SelectItemsForm.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "widgets/DrawGrid.h"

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

// --- Operations --------------------------------------------------------------------------

void TScanGridController::SelectRange(int col1, int row1, int col2, int row2, bool clear)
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

TScanItem* TScanGridController::MoveSelectionByArrow(int key)
{
    if (key < kKeyLeft || key > kKeyDown)
        return nullptr;
    int col = -1;
    int row = -1;
    TScanItem* current = nullptr;
    if (results_.SelectedItems().empty()) {
        // Nothing chosen yet: the arrows start at the first card.
        col = 1;
        row = 1;
    } else if (results_.SelectedItems().size() == 1) {
        current = results_.SelectedItems().front();
        GetCellOfItem(current, col, row);
    }
    if (col < 0 || row < 0)
        return nullptr;
    if (current != nullptr) {
        col += key == kKeyLeft ? -1 : key == kKeyRight ? 1 : 0;
        row += key == kKeyUp ? -1 : key == kKeyDown ? 1 : 0;
    }
    // Never off the files: GetItemAt is null for row or column 0, past the
    // last group and past a group's visible files.
    TScanItem* next = GetItemAt(col, row);
    if (next == nullptr)
        return nullptr;
    results_.MoveSelection(current, next);
    chosenItem_ = next;
    // The file the keys selected stays in sight, and the status bar names it.
    view_.ShowCell(col, row);
    if (IScanGridPage* page = GridPage())
        page->ShowItemInStatusBar(next);
    return next;
}

// --- Commands of the clicked cell ------------------------------------------------------------

void TScanGridController::miReverseColumnClick()
{
    results_.ReverseColumn(ClickCol - 1);
}

void TScanGridController::miReverseLineClick()
{
    // The results tell a reversed row; outside the rows the selection is
    // shown again as it is.
    if (const TGroupItems* group = view_.GetGroupOfRow(ClickRow))
        results_.ReverseGroup(*group);
    else
        view_.UpdateSelectionInfo(false);
}

void TScanGridController::miSelectAssistantClick()
{
    OpenSelectItemsForm();
}

void TScanGridController::OpenSelectItemsForm()
{
    if (selectItemsForm_)
        return;
    QString fileName;
    QString folder;
    if (const TScanItem* item = GetItemAt(ClickCol, ClickRow)) {
        fileName = item->name.ToString();
        folder = item->folder.ToString();
    }
    const int dateFormat = results_.Options().DateFormat;
    const bool hints = results_.Options().ShowHint;
    selectItemsForm_ = new TfSelectItems(GridWidget().window(), dateFormat, hints, fileName, folder, results_, *this);
    selectItemsForm_->show();
}

void TScanGridController::DetachSelectItemsForm()
{
    selectItemsForm_ = nullptr;
}

void TScanGridController::HideSelectItemsForm()
{
    if (selectItemsForm_)
        selectItemsForm_->hide();
}

void TScanGridController::ShowSelectItemsForm()
{
    if (selectItemsForm_)
        selectItemsForm_->show();
}

// --- Going to an item ------------------------------------------------------------------------

void TScanGridController::GotoItem(TScanItem* item, bool setNav)
{
    chosenItem_ = item;
    if (setNav) {
        results_.SetNavItem(item);
        // The target sight moves.
        view_.Repaint();
    }
    if (IScanGridPage* page = GridPage())
        page->ShowItemInStatusBar(item);
    int col = -1;
    int row = -1;
    GetCellOfItem(item, col, row);
    if (col >= 0 && row >= 0)
        view_.ScrollIntoView(col, row);
}

// --- Going to selected files ---------------------------------------------------------------

void TScanGridController::GotoNextSelectedItem()
{
    if (TScanItem* target = results_.NextSelectedItem()) {
        GotoItem(target, true);
        view_.Repaint();
    }
}

void TScanGridController::GotoPreviousSelectedItem()
{
    if (TScanItem* target = results_.PreviousSelectedItem()) {
        GotoItem(target, true);
        view_.Repaint();
    }
}

void TScanGridController::GotoNextSelectedGroup()
{
    GotoSelectedGroup(results_.SelectedItemOfGroup(true));
}

void TScanGridController::GotoPreviousSelectedGroup()
{
    GotoSelectedGroup(results_.SelectedItemOfGroup(false));
}

void TScanGridController::GotoSelectedGroup(TScanItem* target)
{
    if (target == nullptr)
        return;
    GotoItem(target, true);
    view_.Repaint();
}

// --- Questions ---------------------------------------------------------------------------

int TScanGridController::ConfirmWholeGroupDeletion()
{
    return ConfirmWholeGroupDeletion(std::vector<TScanItem*>(results_.SelectedItems().begin(), results_.SelectedItems().end()));
}

int TScanGridController::ConfirmWholeGroupDeletion(const std::vector<TScanItem*>& items)
{
    if (results_.Options().ConfirmRemoveAllDupl == kRemoveAllAlwaysYes)
        return 3;
    if (!results_.TakesWholeGroup(items))
        return 0;
    const QString text = GetLangText(11297) + QStringLiteral("\r\n") + GetLangText(12214);
    return AskKeptAnswer(view_.MainWindow(), eKeptAnswer::RemoveAllDupl, text) == mrYes ? 1 : 2;
}

int TScanGridController::AskReplaceDeletedMasters(TGroupItems* group)
{
    if (view_.Search() == nullptr || !view_.Search()->Criteria.bCompareContent)
        return 0;
    if (results_.Options().ConfirmMasterFileReplacement == kReplaceMasterAlwaysNo)
        return 0;
    if (group != nullptr) {
        if (!results_.States().MasterDeleted(*group)
            || AskKeptAnswer(view_.MainWindow(), eKeptAnswer::MasterFileReplacement, GetLangText(11362)) != mrYes)
            return 0;
        return results_.ReplaceDeletedMasters(group);
    }
    if (!results_.AnyMasterDeleted()
        || AskKeptAnswer(view_.MainWindow(), eKeptAnswer::MasterFileReplacement, GetLangText(11364)) != mrYes)
        return 0;
    return results_.ReplaceDeletedMasters(nullptr);
}
