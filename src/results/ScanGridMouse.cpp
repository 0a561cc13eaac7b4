// The results grid and the mouse: presses on files, headers and the corner,
// dragging a file to another place in its group, the hover that drives the
// status bar and the cell hint, the wheel, columns sized by the mouse and the
// double click. The grid keeps its own selection; the platform grid's never
// moves.

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "lib/LibGenInput.h"
#include "results/ScanGridController.h"
#include "results/ScanGridPage.h"
#include "results/ScanResults.h"
#include "results/ScanResultsCommandStates.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"

namespace {

// How far the mouse moves with the button held before a drag begins.
constexpr int kDragThreshold = 4;
// The edge of a card on which a dragged file is dropped, counted inward
// from the card's visible edge; the cell's margin outside the card counts
// too.
constexpr int kDropZone = 20;
// One notch of a mouse wheel.
constexpr int kWheelNotch = 120;

} // namespace

// --- Presses -----------------------------------------------------------------------------

void TScanGridController::GridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Another press ends a drag that did not drop.
    if (drag_.State != sGridDrag::None)
        EndDrag(false, x, y);
    MouseDownX = x;
    MouseDownY = y;
    view_.CellAtPoint(x, y, ClickCol, ClickRow);
    ClickItem = GetItemAt(ClickCol, ClickRow);
    chosenItem_ = ClickItem;
    LeftDown = button == Qt::LeftButton ? 1 : 0;
    RightDown = button == Qt::RightButton ? 1 : 0;
    MiddleDown = button == Qt::MiddleButton ? 1 : 0;
    // Outside the cells (-1, -1) counts as a file's cell without a file.
    if (ClickCol != 0 && ClickRow != 0)
        ItemCellMouseDown(button, shift);
    else if (ClickRow == 0 && ClickCol != 0)
        ColumnHeaderMouseDown(button, shift);
    else if (ClickCol == 0 && ClickRow != 0)
        GroupHeaderMouseDown(button, shift);
    else
        CornerCellMouseDown();
    view_.Repaint();
    // The anchor of the next Shift press, whatever the button and the cell.
    AnchorCol = ClickCol;
    AnchorRow = ClickRow;
}

void TScanGridController::ItemCellMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    TScanItem* item = GetItemAt(ClickCol, ClickRow);
    // The results tell the selection once, when the press is done.
    TScanResults::TChange change(results_);
    if (button == Qt::LeftButton) {
        if (shift.testFlag(Qt::ShiftModifier)) {
            SelectRange(AnchorCol, AnchorRow, ClickCol, ClickRow, false);
        } else if (shift.testFlag(Qt::ControlModifier)) {
            // The file toggles when the button is released without a drag:
            // a file dragged elsewhere keeps its selection.
            if (item != nullptr) {
                drag_ = {sGridDrag::Pressed, item, ClickCol, ClickRow, MouseDownX, MouseDownY};
            } else if (IScanGridPage* page = GridPage()) {
                page->ShowItemInStatusBar(nullptr);
            }
        } else if (item == nullptr) {
            results_.ClearSelection();
        } else if (results_.SelectedItems().Contains(item) && results_.SelectedItems().size() == 1) {
            results_.UnselectItem(item);
        } else {
            results_.ClearSelection();
            results_.SelectItem(item);
        }
    }
}

void TScanGridController::ColumnHeaderMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    TScanResults::TChange change(results_);
    if (button == Qt::LeftButton && !shift.testFlag(Qt::ShiftModifier)) {
        // Whether every present file of the column is selected, before a
        // plain press clears the selection.
        const bool allSelected = results_.ColumnAllSelected(ClickCol - 1);
        if (!shift.testFlag(Qt::ControlModifier))
            results_.ClearSelection();
        results_.SelectColumn(ClickCol - 1, !allSelected);
    }
}

void TScanGridController::GroupHeaderMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    const TGroupItems* group = view_.GetGroupOfRow(ClickRow);
    TScanResults::TChange change(results_);
    if (button == Qt::LeftButton && !shift.testFlag(Qt::ShiftModifier) && group != nullptr) {
        // Whether the group is all selected, before a plain press clears the
        // selection.
        const bool allSelected = results_.GroupAllSelected(*group);
        if (!shift.testFlag(Qt::ControlModifier))
            results_.ClearSelection();
        results_.SelectGroup(*group, !allSelected);
    }
}

void TScanGridController::CornerCellMouseDown()
{
    const bool partly = !results_.AllSelected();
    // Either way the selection changes: the results tell it.
    if (partly)
        results_.SelectAll();
    else
        results_.UnselectAll();
}

void TScanGridController::GridMouseRelease(bool left, int x, int y)
{
    // A drop outside the grid finds no cell there and moves nothing.
    if (left && drag_.State != sGridDrag::None)
        EndDrag(true, x, y);
    GridMouseUp();
}

void TScanGridController::ToggleCtrlClicked(TScanItem* item)
{
    TScanResults::TChange change(results_);
    if (results_.SelectedItems().Contains(item))
        results_.UnselectItem(item);
    else
        results_.SelectItem(item);
}

void TScanGridController::GridMouseMoved(int x, int y, bool leftHeld)
{
    if (drag_.State != sGridDrag::None) {
        if (!leftHeld) {
            EndDrag(false, x, y);
        } else {
            if (drag_.State == sGridDrag::Pressed
                && (std::abs(x - drag_.X) >= kDragThreshold || std::abs(y - drag_.Y) >= kDragThreshold))
                drag_.State = sGridDrag::Dragging;
            if (drag_.State == sGridDrag::Dragging) {
                view_.SetCellCursor(GridDragOver(x, y) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
                return;
            }
        }
    }
    GridMouseMove(x, y);
}

void TScanGridController::GridMouseUp()
{
    LeftDown = 0;
    RightDown = 0;
    MiddleDown = 0;
}

// --- Dragging a file within its group -------------------------------------------------------

bool TScanGridController::GridDragOver(int x, int y) const
{
    if (drag_.State != sGridDrag::Dragging)
        return false;
    // The file pressed must still stand where it was: a batch may have
    // sorted its group again or laid another group on its row, and a file
    // may have been hidden.
    if (GetItemAt(drag_.Col, drag_.Row) != drag_.Item)
        return false;
    int col = -1;
    int row = -1;
    view_.CellAtPoint(x, y, col, row);
    if (col <= 0 || row <= 0 || row != drag_.Row || col == drag_.Col || GetItemAt(col, row) == nullptr)
        return false;
    // The zones reach from the cell's edges to kDropZone inside the card.
    const QRect cell = view_.CellBounds(col, row);
    const QRect card = view_.CardBounds(col, row);
    const int left = cell.left();
    const int right = left + cell.width();
    const int leftZone = card.left() + kDropZone;
    const int rightZone = card.left() + card.width() - kDropZone;
    // The near edge of a neighbour would leave the order as it is.
    if (col == drag_.Col + 1)
        return x >= rightZone;
    if (col == drag_.Col - 1)
        return x <= leftZone;
    return left <= x && x <= right && (x <= leftZone || x >= rightZone);
}

void TScanGridController::GridDragDrop(int x, int y)
{
    if (!GridDragOver(x, y))
        return;
    int col = -1;
    int row = -1;
    view_.CellAtPoint(x, y, col, row);
    const QRect cell = view_.CellBounds(col, row);
    const int middle = cell.left() + cell.width() / 2;
    // The left half places the file before the cell's file, the right half
    // after it.
    int target = x >= middle ? col - 1 : col - 2;
    if (drag_.Col >= col)
        ++target;
    TGroupItems* group = view_.GetGroupOfRow(row);
    const TScanItem* targetItem = group != nullptr && target >= 0 && target < group->Count()
                                      ? results_.States().GetVisibleItem(*group, target)
                                      : nullptr;
    if (targetItem == nullptr)
        return;
    results_.MoveItem(drag_.Item, targetItem);
}

void TScanGridController::EndDrag(bool released, int x, int y)
{
    const sGridDrag drag = drag_;
    if (released && drag.State == sGridDrag::Dragging)
        GridDragDrop(x, y);
    drag_ = sGridDrag();
    view_.SetCellCursor(Qt::ArrowCursor);
    // Released before the mouse went far enough: a Ctrl click.
    if (released && drag.State == sGridDrag::Pressed)
        ToggleCtrlClicked(drag.Item);
}

// --- Hover -----------------------------------------------------------------------------------

void TScanGridController::GridMouseMove(int x, int y)
{
    if (results_.Groups().empty())
        return;
    IScanGridPage* page = GridPage();
    sGridHover& hover = *hover_;
    int col = -1;
    int row = -1;
    view_.CellAtPoint(x, y, col, row);
    if (col != hover.Col || row != hover.Row) {
        hover.Col = col;
        hover.Row = row;
        hover.Item = GetItemAt(col, row);
        hover.tHover->stop();
        hover.State = 1;
        if (page != nullptr) {
            page->HideCellHint();
            page->ShowItemInStatusBar(hover.Item);
        }
    }
    const auto leaveZone = [&] {
        hover.tHover->stop();
        const std::int32_t before = hover.State;
        hover.State = 1;
        if (before != 1 && page != nullptr)
            page->HideCellHint();
    };
    if (hover.Item == nullptr) {
        leaveZone();
        return;
    }
    // Without hints the status bar alone follows the mouse.
    if (!results_.Options().ShowCellHint)
        return;
    if (!view_.HintZone(col, row, hover.Item).contains(x, y)) {
        leaveZone();
        return;
    }
    switch (hover.State) {
    case 0:
    case 1:
        hover.tHover->start(gSettings.TimerOn.load());
        hover.State = 2;
        break;
    case 3:
        // A hint shown stays while the mouse moves over it.
        hover.tHover->start(gSettings.TimerOff.load());
        break;
    default:
        // Waiting, or timed out: a timed-out hint comes back only once the
        // mouse has left the text lines.
        break;
    }
}

void TScanGridController::HoverTimerTick()
{
    sGridHover& hover = *hover_;
    IScanGridPage* page = GridPage();
    switch (hover.State) {
    case 3:
        hover.tHover->stop();
        hover.State = 4;
        if (page != nullptr)
            page->HideCellHint();
        break;
    case 2:
        // No hint over a menu: the delay starts again once the mouse is
        // back over the cells.
        if (QApplication::activePopupWidget() != nullptr) {
            hover.State = 1;
            break;
        }
        hover.tHover->start(gSettings.TimerOff.load());
        hover.State = 3;
        // Nothing is shown for a file deleted or moved, but the hint's time
        // runs as for any other.
        if (hover.Item != nullptr && results_.SelectedItems().Selectable(hover.Item) && page != nullptr)
            page->ShowCellHint(view_.ClientRectInParent(), view_.HintZone(hover.Col, hover.Row, hover.Item),
                               hover.Col, hover.Row, hover.Item);
        break;
    default:
        break;
    }
}

void TScanGridController::GridMouseLeave()
{
    sGridHover& hover = *hover_;
    hover.Col = -1;
    hover.Row = -1;
    hover.tHover->stop();
    hover.Item = nullptr;
    hover.State = 0;
    if (IScanGridPage* page = GridPage())
        page->HideCellHint();
}

// --- Wheel and double click ---------------------------------------------------------

void TScanGridController::GridWheel(int turn, Qt::KeyboardModifiers shift)
{
    if (turn == 0)
        return;
    // A turn the other way starts a new notch.
    if ((turn > 0) != (wheelRest_ > 0))
        wheelRest_ = 0;
    wheelRest_ += turn;
    for (; wheelRest_ >= kWheelNotch; wheelRest_ -= kWheelNotch)
        GridMouseWheelUp(shift);
    for (; wheelRest_ <= -kWheelNotch; wheelRest_ += kWheelNotch)
        GridMouseWheelDown(shift);
}

void TScanGridController::GridMouseWheelDown(Qt::KeyboardModifiers shift)
{
    view_.ScrollNotch(shift.testFlag(Qt::ShiftModifier), true);
}

void TScanGridController::GridMouseWheelUp(Qt::KeyboardModifiers shift)
{
    view_.ScrollNotch(shift.testFlag(Qt::ShiftModifier), false);
}

void TScanGridController::GridDblClick()
{
    // The double-click is the menu's Open: a file the menu would not open
    // (deleted or moved since) is not opened either.
    const sGridCommandStates states = GridCommandStates(results_, Search(), ClickCol, ClickRow, nullptr);
    if (states.Item != nullptr && states.IsEnabled("miOpen").value_or(false) && OnOpenItem)
        OnOpenItem(states.Item, IsKeyDown(VK_SHIFT));
}

