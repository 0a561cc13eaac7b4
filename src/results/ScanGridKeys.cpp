// The results grid's keys: a table from key and modifiers to a menu entry or
// a command of the key handler's own.

#include <algorithm>
#include <string>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include "widgets/LibClassMediaPlayer.h"
#include "widgets/PopupMenu.h"
#include "widgets/DrawGrid.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridMenuHost.h"
#include "results/ScanResults.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

// Which modifiers a row asks for; Alt is never read.
enum eMods : std::uint8_t {
    Any,          // whatever is held
    NoCtrl,       // Ctrl not held
    NoShift,      // Shift not held
    WithShift,    // Shift held
    Ctrl,         // Ctrl held, Shift not
    CtrlAnyShift, // Ctrl held, Shift either way
    CtrlShift,    // both held
    ShiftNoCtrl,  // Shift held, Ctrl not
};

// The key handler's own commands.
enum eOwn : std::uint8_t {
    None,
    Escape,
    Viewer,
    EndRow,
    EndCol,
    HomeRow,
    HomeCol,
    Arrow,
    Nothing,
    ColLeft,
    ColRight,
    PageLeft,
    PageRight,
    PageUp,
    PageDown,
    HlColour,
    SelectColour,
    Play, // the selected audio file's playback
    ReverseGroups,
    OrderBySize,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Degree,
    KeyboardMenu, // the popup menu at the chosen file
    ByEntry,
};

struct sKeyRow
{
    int Key;
    eMods Mods;
    eOwn Own;
    const char* Entry; // with ByEntry: the menu entry whose command runs
};

// The first row that matches acts; a key without one does nothing.
// clang-format off
const sKeyRow kKeys[] = {
    {27, Any, Escape, nullptr},
    {32, Any, Viewer, nullptr},
    {93, Any, KeyboardMenu, nullptr}, // the Menu key
    {121, ShiftNoCtrl, KeyboardMenu, nullptr},
    {121, Any, Viewer, nullptr},
    {35, NoShift, EndRow, nullptr},
    {35, WithShift, EndCol, nullptr},
    {36, NoShift, HomeRow, nullptr},
    {36, WithShift, HomeCol, nullptr},
    {37, NoCtrl, Arrow, nullptr},
    {37, Ctrl, ColLeft, nullptr},
    {37, CtrlShift, PageLeft, nullptr},
    {38, NoCtrl, Arrow, nullptr},
    {38, Ctrl, Nothing, nullptr},
    {38, CtrlShift, PageUp, nullptr},
    {39, NoCtrl, Arrow, nullptr},
    {39, Ctrl, ColRight, nullptr},
    {39, CtrlShift, PageRight, nullptr},
    {40, NoCtrl, Arrow, nullptr},
    {40, Ctrl, Nothing, nullptr},
    {40, CtrlShift, PageDown, nullptr},
    {46, Any, ByEntry, "miSelDeleteFiles"},
    {48, NoCtrl, HlColour, nullptr},       // with the digits 1 to 9 and the numpad's
    {48, CtrlAnyShift, SelectColour, nullptr},
    {65, Ctrl, ByEntry, "miSelectAllItems"},
    {65, CtrlShift, ByEntry, "miSelectEntireGroups"},
    {67, CtrlAnyShift, ByEntry, "miSelCopyToDir"},
    {68, CtrlAnyShift, ByEntry, "miOrderItemsByDate"},
    {69, Ctrl, ByEntry, "miOrderItemsByExt"},
    {69, CtrlShift, ByEntry, "miOrderGroupsByMediaType"}, // not in identical-files mode
    {70, CtrlAnyShift, ByEntry, "miLocate"},
    {72, Ctrl, ByEntry, "miHideItems"},
    {72, CtrlShift, ByEntry, "miHideGroups"},
    {73, CtrlAnyShift, ByEntry, "miReverseAll"},
    {74, CtrlAnyShift, ByEntry, "miOrderItemsByPathName"},
    {75, Ctrl, ByEntry, "miOrderItemsByName"},
    {75, CtrlShift, ByEntry, "miOrderGroupsByMasterName"},
    {77, Ctrl, ByEntry, "miSelMoveToDir"},
    {77, CtrlShift, ByEntry, "miSelMoveToStorage"},
    {78, Ctrl, ByEntry, "miGotoNextItem"},
    {78, CtrlShift, ByEntry, "miGotoNextGroup"},
    {79, CtrlAnyShift, ByEntry, "miSelOpen"},
    {80, NoCtrl, Play, nullptr},
    {80, Ctrl, ByEntry, "miGotoPreviousItem"},
    {80, CtrlShift, ByEntry, "miGotoPreviousGroup"},
    {81, Ctrl, ByEntry, "miOrderItemsByQuality"},
    {81, CtrlShift, ByEntry, "miOrderGroupsByCount"},
    {82, Ctrl, ByEntry, "miOrderItemsByDimensions"},
    {82, CtrlShift, ByEntry, "miOrderGroupsByDimensions"},
    {83, ShiftNoCtrl, ByEntry, "miSelectAssistant"},
    {83, Ctrl, ByEntry, "miOrderItemsBySize"},
    {83, CtrlShift, ByEntry, "miOrderGroupsByMasterSize"},
    {84, CtrlAnyShift, ByEntry, "miForceAsNotSimilar"},
    {85, CtrlAnyShift, ByEntry, "miUnselectAllItems"},
    {86, CtrlShift, ByEntry, "miOrderGroupsByVolume"},
    {87, CtrlAnyShift, ByEntry, "miSelectAllExceptMaster"},
    {88, Ctrl, ByEntry, "miOrderItemsReverse"},
    {88, CtrlShift, ReverseGroups, nullptr},
    {89, CtrlShift, OrderBySize, nullptr},
    {90, CtrlAnyShift, ByEntry, "miCopyPaths"},
    {106, NoCtrl, ByEntry, "miHlGroup"},
    {106, CtrlAnyShift, ByEntry, "miSelectHighlightedAll"},
    {107, NoCtrl, ZoomIn, nullptr},
    {107, Ctrl, ByEntry, "miOrderItemsAscending"},
    {107, CtrlShift, ByEntry, "miOrderGroupsAscending"},
    {109, NoCtrl, ZoomOut, nullptr},
    {109, Ctrl, ByEntry, "miOrderItemsDescending"},
    {109, CtrlShift, ByEntry, "miOrderGroupsDescending"},
    {111, Any, ByEntry, "miHlCancel"},
    {113, Any, Degree, nullptr},
    {114, Any, ByEntry, "miShowSingleItems"},
    {115, Any, ByEntry, "miShowHidden"},
    {116, Any, ByEntry, "miRefreshDisplay"},
    {122, Any, ByEntry, "miFullScreen"},
    {187, Any, ZoomReset, nullptr},
};
// clang-format on

bool Matches(eMods mods, bool shift, bool ctrl)
{
    switch (mods) {
    case Any: return true;
    case NoCtrl: return !ctrl;
    case NoShift: return !shift;
    case WithShift: return shift;
    case Ctrl: return ctrl && !shift;
    case CtrlAnyShift: return ctrl;
    case CtrlShift: return ctrl && shift;
    case ShiftNoCtrl: return shift && !ctrl;
    }
    return false;
}

// The digit row of the main keyboard by X11 key code (evdev + 8): 1 .. 9, 0.
int DigitOfScanCode(quint32 code)
{
    if (code >= 10 && code <= 18)
        return int(code) - 9;
    if (code == 19)
        return 0;
    return -1;
}

} // namespace

int TScanGridMenu::KeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return 96 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Slash: return 111;
        default: break;
        }
    } else {
        // A digit by its key, whatever Shift makes of it.
        if (const int digit = DigitOfScanCode(nativeScanCode); digit >= 0)
            return 48 + digit;
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Menu: return 93;
    // The main keyboard's plus and minus keys, whichever symbol Shift gives
    // them: "=" and "+" on a US layout, "+" and "*" on a German one (where
    // Shift with a digit is its digit, above); "-" and "_".
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 187;
    case Qt::Key_Asterisk: return modifiers.testFlag(Qt::ShiftModifier) ? 187 : 0;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Underscore: return modifiers.testFlag(Qt::ShiftModifier) ? 189 : 0;
    default: return 0;
    }
}

void TScanGridMenu::GridKeyDown(int key, bool shift, bool ctrl)
{
    // With Ctrl the main keyboard's plus and minus are the order keys the
    // menus print, as the keypad's are; without it the plus resets the zoom.
    if (ctrl && key == 187)
        key = 107;
    else if (ctrl && key == 189)
        key = 109;
    if (key < 27 || key > 187)
        return;
    int digit = -1;
    if (key >= 48 && key <= 57)
        digit = key - 48;
    else if (key >= 96 && key <= 105)
        digit = key - 96;
    const int lookup = digit >= 0 ? 48 : key;
    const sKeyRow* match = nullptr;
    for (const sKeyRow& row : kKeys)
        if (row.Key == lookup && Matches(row.Mods, shift, ctrl)) {
            match = &row;
            break;
        }
    if (match == nullptr)
        return;
    TDrawGrid& g = host_.GridWidget();
    TScanResults& results = host_.Results();
    const int mode = host_.Search() != nullptr ? host_.Search()->Criteria.Mode : 0;
    switch (match->Own) {
    case None:
    case Nothing:
        break;
    case ByEntry:
        if (match->Key == 69 && match->Mods == CtrlShift && mode == 0)
            break;
        Run(match->Entry);
        break;
    case Escape:
        if (IsMediaPlaying(host_.MediaPlayer()))
            StopMediaFile(host_.MediaPlayer());
        else if (!results.SelectedItems().empty())
            Run("miUnselectAllItems");
        break;
    case Viewer:
        // On the clicked cell, and only when it holds the file it held.
        if (results.SelectedItems().size() == 1 && mode != 0) {
            int col = 0;
            int row = 0;
            host_.GetClickCell(col, row);
            host_.SetClickCellItem(host_.GetItemAt(col, row));
            if (host_.ClickCellItem() != nullptr)
                Run("miViewer");
        }
        break;
    case EndRow:
        if (g.RowCount() - g.TopRow() - g.VisibleRowCount() > 0)
            g.SetTopRow(g.RowCount());
        break;
    case EndCol:
        if (g.ColCount() - g.LeftCol() - g.VisibleColCount() > 0)
            g.SetLeftCol(g.ColCount());
        break;
    case HomeRow:
        if (g.TopRow() != 1)
            g.SetTopRow(1);
        break;
    case HomeCol:
        if (g.LeftCol() != 1)
            g.SetLeftCol(1);
        break;
    case Arrow:
        host_.MoveSelectionByArrow(key);
        break;
    case ColLeft:
        if (g.LeftCol() > 1)
            g.SetLeftCol(g.LeftCol() - 1);
        break;
    case ColRight:
        if (g.ColCount() - g.LeftCol() - g.VisibleColCount() > 0)
            g.SetLeftCol(g.LeftCol() + 1);
        break;
    case PageLeft:
        if (g.LeftCol() > 1)
            g.SetLeftCol(g.LeftCol() - std::min(g.VisibleColCount(), g.LeftCol() - 1));
        break;
    case PageRight:
        if (const int rest = g.ColCount() - g.LeftCol() - g.VisibleColCount(); rest > 0)
            g.SetLeftCol(g.LeftCol() + std::min(g.VisibleColCount(), rest));
        break;
    case PageUp:
        if (g.TopRow() > 1)
            g.SetTopRow(g.TopRow() + 1 - std::min(g.VisibleRowCount(), g.TopRow() - 1));
        break;
    case PageDown:
        if (const int rest = g.RowCount() - g.TopRow() - g.VisibleRowCount(); rest > 0)
            g.SetTopRow(g.TopRow() + std::min(g.VisibleRowCount(), rest) - 1);
        break;
    case HlColour:
        Run("miHlSelectionColor" + std::to_string(digit));
        break;
    case SelectColour:
        Run("miSelectHighlightedColor" + std::to_string(digit));
        break;
    case Play:
        if (results.SelectedItems().size() == 1) {
            TScanItem* item = *results.SelectedItems().begin();
            if (item != nullptr && item->PoolKind() == eMediaKind::Audio)
                host_.PlayItem(item);
        }
        break;
    case ReverseGroups:
        results.ReverseGroupList();
        break;
    case OrderBySize:
        host_.OrderBySize();
        break;
    case ZoomIn:
    case ZoomOut:
    case ZoomReset:
        if (ZoomCells)
            ZoomCells(match->Own == ZoomIn ? 1 : match->Own == ZoomOut ? -1 : 0);
        break;
    case Degree:
        if (QAction* degree = host_.ShowDegreeEntry(); mode == 1 && degree != nullptr) {
            degree->setChecked(!degree->isChecked());
            g.InvalidateGrid();
        }
        break;
    case KeyboardMenu:
        PopupAtChosenCard();
        break;
    }
}

void TScanGridMenu::PopupAtChosenCard()
{
    // The platform may send both the key and its menu event.
    if (menu_->isVisible())
        return;
    TDrawGrid& grid = host_.GridWidget();
    int col = -1;
    int row = -1;
    host_.GetCellOfItem(host_.ChosenItem(), col, row);
    if ((col < 1 || row < 1) && host_.Results().SelectedItems().size() == 1)
        host_.GetCellOfItem(host_.Results().SelectedItems().front(), col, row);
    QPoint at = grid.viewport()->rect().center();
    if (col >= 1 && row >= 1) {
        grid.ShowCellWhole(col, row);
        if (const QRect cell = grid.CellRect(col, row); !cell.isEmpty())
            at = cell.center();
    } else {
        col = -1;
        row = -1;
    }
    UpdateStates(col, row);
    menu_->popup(grid.viewport()->mapToGlobal(at));
}

bool TScanGridMenu::eventFilter(QObject* watched, QEvent* event)
{
    TDrawGrid& grid = host_.GridWidget();
    if (event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        // From the keyboard the menu goes to the file chosen, not to the
        // place the platform names (the mouse, or the grid's middle).
        if (context->reason() == QContextMenuEvent::Keyboard) {
            PopupAtChosenCard();
            return true;
        }
        int col = -1;
        int row = -1;
        QPoint at = context->pos();
        if (watched != grid.viewport())
            at = grid.viewport()->mapFrom(&grid, at);
        grid.MouseToCell(at.x(), at.y(), col, row);
        UpdateStates(col, row);
        menu_->popup(context->globalPos());
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == &grid) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = KeyCode(key->key(), key->modifiers(), key->nativeScanCode());
        GridKeyDown(code, key->modifiers().testFlag(Qt::ShiftModifier),
                    key->modifiers().testFlag(Qt::ControlModifier));
        // The arrows move the selection or the view here, and nothing else:
        // the scroll area would move the view one step more.
        return code >= 37 && code <= 40;
    }
    return false;
}
