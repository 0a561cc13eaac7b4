#pragma once

// The results grid's controller: the mouse, the keys and the popup menu, the
// selection made with them, and the commands of the menu and the keys. It
// keeps the click state (the cell of the last press and its file, the
// anchor of Shift presses, the buttons held, the drag of a file within its
// group, the wheel's rest, the hover), the menu and the selection assistant,
// and calls the results for every change; the view (results/ScanGrid.h)
// paints and follows what the results tell. It reaches the view only
// through its port (results/ScanGridViewPort.h). It follows the results
// too: the menu's marks show their orders and highlights. After a file job
// the view reports it and has it ask about deleted masters.
//
// Thread-safety: main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>

#include "results/ResultsView.h"
#include "results/ScanGridMenuHost.h"
#include "results/ScanGridViewPort.h"
#include "results/SelectionView.h"

class IExportSaveDialog;
class IFolderChooser;
class ISubDirsDialog;
class QAction;
class QTimer;
class TPopupMenu;
class TScanGridMenu;
class TfSelectItems;
enum class eLinkKind : std::int32_t;

// The hover record: where the mouse rests and what the hover timer shows.
struct sGridHover
{
    std::int32_t State = 0;
    QTimer* tHover = nullptr; // owned by the controller
    std::int32_t Col = -1;
    std::int32_t Row = -1;
    TScanItem* Item = nullptr;
};

class TScanGridController : public ISelectionView, private IScanGridMenuHost, private IResultsView
{
public:
    // Builds the popup menu and the key handler on the view's widget.
    explicit TScanGridController(IScanGridViewPort& view);
    ~TScanGridController() override;
    TScanGridController(const TScanGridController&) = delete;
    TScanGridController& operator=(const TScanGridController&) = delete;

    // The popup menu's entries and the key handler; the menu itself.
    TScanGridMenu& Menu() const { return *menu_; }
    TPopupMenu* PopupMenu() const { return popup_; }
    // The popup menu's switch of the degree of similarity on the cards.
    QAction* ShowDegreeEntry() const override { return showDegree_; }
    bool ShowDegree() const;
    // The grid's selection assistant; null while it has none.
    TfSelectItems* SelectItemsForm() const;
    // The results the grid shows, and the view the controller drives.
    TScanResults& Results() override { return results_; }
    IScanGridViewPort& View() const { return view_; }
    // The cells painted again.
    void Repaint() { view_.Repaint(); }

    // --- Mouse and hover ----------------------------------------------------------------------

    // A press at (x, y) of the viewport: the cell, the button bytes, what the
    // press does by cell, and the anchor moved to the cell.
    void GridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // A release at (x, y): a drag of the left button drops there (outside
    // the grid it finds no cell and moves nothing); the buttons are up.
    void GridMouseRelease(bool left, int x, int y);
    void GridMouseUp();
    // The mouse moved to (x, y): a file pressed with Ctrl is dragged once it
    // has moved far enough with the left button held, else the hover.
    void GridMouseMoved(int x, int y, bool leftHeld);
    // The hover: the status bar follows the file under the mouse, and the
    // hint timer the card's text lines.
    void GridMouseMove(int x, int y);
    void GridMouseLeave();
    void HoverTimerTick();
    // A wheel's turn in eighths of a degree; whole notches scroll.
    void GridWheel(int turn, Qt::KeyboardModifiers shift);
    // One notch: a row, with Shift a column.
    void GridMouseWheelDown(Qt::KeyboardModifiers shift);
    void GridMouseWheelUp(Qt::KeyboardModifiers shift);
    // Whether the file being dragged may be dropped at (x, y): in its own
    // row, on an edge of another file's card that changes the order (the
    // cell's margin and the card's first pixels).
    bool GridDragOver(int x, int y) const;
    // Moves the dragged file before or after the file at (x, y)
    // (TScanResults::MoveItem); nothing when the drop is refused.
    void GridDragDrop(int x, int y);
    // Opens the file of the press that began the double click.
    void GridDblClick();
    // Opens an item with its program, or with the program associated with
    // its type; OpenItem unless replaced.
    void SetOnOpenItem(std::function<void(TScanItem* item, bool association)> open) { OnOpenItem = std::move(open); }

    // --- Selection -------------------------------------------------------------------------
    //
    // The results select (their building blocks and commands); the
    // controller turns cells, rows and columns into their files.

    // In one change: adds the files of the rectangle between two cells
    // (clearing first when asked), nothing when a coordinate is 0.
    void SelectRange(int col1, int row1, int col2, int row2, bool clear);
    // The only selected file moves to its neighbour (key 37 left, 38 up, 39
    // right, 40 down; up and down keep the column), whose cell the view
    // then shows whole; null, changing nothing, unless one file is selected
    // and the neighbour's cell holds a file.
    TScanItem* MoveSelectionByArrow(int key) override;
    // Shows the item's path and brings its cell into view (an item without
    // a cell leaves the view); with setNav it becomes the navigation item.
    void GotoItem(TScanItem* item, bool setNav);
    // The Go to commands: from the navigation item (the first selected file
    // when there is none) to the next or previous selected file, looking
    // into the following or preceding groups when the item's group has no
    // more, or to the first selected file of the next or previous group that
    // has one; the search wraps around the shown groups but never returns the
    // starting group. Nothing while no file is selected; a search that finds
    // no further file stays on the navigation item.
    void GotoNextSelectedItem() override;
    void GotoPreviousSelectedItem() override;
    void GotoNextSelectedGroup() override;
    void GotoPreviousSelectedGroup() override;
    // Before deleting the items (the selection when none are given): 3 when
    // the remembered answer is "Always Yes"; 1 (Yes) or 2 when a group would
    // lose every present file and the user was asked; 0 when none would.
    int ConfirmWholeGroupDeletion();
    int ConfirmWholeGroupDeletion(const std::vector<TScanItem*>& items);
    // After a file job: asks whether deleted masters (of the group, or of
    // every shown group) give their place to the next present file; the
    // number of groups changed. 0 without asking when the search does not
    // compare contents or the remembered answer is "Always No".
    int AskReplaceDeletedMasters(TGroupItems* group);

    // --- Selection commands and the assistant -------------------------------------------------

    // Toggles the file of column ClickCol in every group, or every file of
    // row ClickRow (outside the groups' rows nothing is toggled).
    void miReverseColumnClick();
    void miReverseLineClick();
    // The selection assistant for the clicked cell's file, made and shown
    // modeless; nothing while the grid has one.
    void miSelectAssistantClick();
    void OpenSelectItemsForm();
    void HideSelectItemsForm();
    void ShowSelectItemsForm();
    // The assistant's view: the selection shown again, a repaint, the focus;
    // it closed.
    void UpdateSelectionInfo(bool skipProperties) override { view_.UpdateSelectionInfo(skipProperties); }
    void RepaintSelection() override { view_.Repaint(); }
    void FocusView() override { view_.FocusView(); }
    void DetachSelectItemsForm() override;

    // --- Views and navigation -------------------------------------------------------------
    //
    // The results hide groups and files and show them again (the page's
    // filters, the menu's hiding commands, Display all the hidden
    // duplicates); the view lays its rows out again as they tell it.

    // Switches between the duplicates and the unique files (built at the
    // first switch) of a search finished without a job; the selection stays.
    void miShowSingleItemsClick();
    // Criterion 1 to 12: every shown group numbers its subgroups; 0 clears
    // them; 13 gives the selected files the colour, or takes it off the one
    // selected file that has it already (TScanResults::Highlight); the
    // selection is shown again.
    void ApplyHighlight(std::int32_t criterion, std::int32_t colour);
    // The thumbnails of the files shown are asked for again and the files
    // are checked on the disk by the options of SDGRefresh (a missing or
    // changed file counts as deleted); nothing is hidden or sorted.
    void miRefreshDisplayClick();
    // The main window from normal to maximized, then the ribbon, the group
    // column and the page's left panel collapsed, then full screen, then
    // normal again with everything restored.
    void miFullScreenClick();
    // Column 0 at 10 pixels, or at its zoom level's width; the panel entry's
    // caption follows.
    void miPanelClick();
    void CollapseGroupColumn();
    void RestoreGroupColumn();
    // The locate dialog starts with the clicked file's path; on OK the file
    // of that path (as typed, else trimmed) is gone to, or a warning says
    // it is not among the files shown.
    void miLocateClick();
    // The locate dialog (1 OK, 2 Cancel) with the text to edit and its
    // trimmed form; the program's own dialog when empty.
    void SetLocateDialog(std::function<int(bool showHint, QString& text, QString& trimmed)> dialog)
    {
        LocateDialog = std::move(dialog);
    }

    // --- Exports ---------------------------------------------------------------------------

    // The export menu's items: the save dialog, then the results' writer of
    // the format (TScanResults::Export), the grid's redraw off meanwhile; a
    // cancelled dialog does nothing.
    void miExportCSVClick();
    void miExportHTMLClick();
    void miExportXMLClick();
    void miExportJSONClick();
    // The export menu's save dialog; the desktop's unless one is put here.
    void SetExportSaveDialog(std::shared_ptr<IExportSaveDialog> dialog) { ExportSaveDialog = std::move(dialog); }

    // --- File actions ----------------------------------------------------------------------
    //
    // Each command asks its questions, clears the fault marks of the shown
    // groups after the last one and starts one file job; a No changes
    // nothing. The commands of the menu refuse while a job is attached; the
    // operations the command line's automation calls do not ask that.

    // Warning 11498 and false while a job is attached.
    bool JobGuard();
    // Deletes the selection (ordinary question 11280).
    void DeleteSelectedItems(bool toRecycleBin, bool ownThread);
    // The delete of the items after at most two questions, each about these
    // items: the system-file warning, the whole-group warning, the ordinary
    // question (textId; the plain delete question, 11280, becomes the one
    // that names the Trash, or says "permanently" without it); a search
    // started from the command line asks none.
    void DeleteItems(const std::vector<TScanItem*>& items, bool toRecycleBin, bool ownThread, int textId);
    // Moves the selection to the destination, or to the storage folder with
    // its tree (toStorage); subDirs: the subfolder of each group, or null.
    // Nothing without a selection or a destination; a storage folder that
    // does not exist is reported.
    void MoveSelectedItems(const QString& destination, bool ownThread,
                           const std::map<const TGroupItems*, QString>* subDirs, bool toStorage);
    // Copies the selection; nothing without a selection or a destination.
    void CopySelectedItems(const QString& destination, bool ownThread,
                           const std::map<const TGroupItems*, QString>* subDirs);
    // Replaces the selected duplicates by links to their group's file in
    // column 1, on a thread of its own; refused when a file of column 1 is
    // selected.
    void ReplaceSelectedByLinks(eLinkKind kind);
    // The menu's commands.
    void miSelDeleteFilesClick();
    void miSelDeleteDirsClick();
    void miSelCopyToDirClick();
    void miSelCopyToSubDirsClick();
    void miSelCopyToDesktopClick();
    void miSelMoveToDirClick();
    void miSelMoveToSubDirsClick();
    void miSelMoveToDesktopClick();
    void miSelMoveToStorageClick();
    void miReplaceBySymbolicLinksClick();
    void miReplaceByHardLinksClick();
    void miReplaceByShortcutsClick();
    void miDeleteEmptyDirsClick();
    // The folder chooser of the copy and move commands; the desktop's unless
    // one is put here.
    void SetFolderChooser(std::shared_ptr<IFolderChooser> chooser) { FolderChooser = std::move(chooser); }
    // The copy-or-move-into-subfolders dialog; the program's own unless one
    // is put here.
    void SetSubDirsDialog(std::shared_ptr<ISubDirsDialog> dialog) { SubDirsDialog = std::move(dialog); }

    // --- Item actions ------------------------------------------------------------------------
    //
    // The commands on the clicked item or on the selection that start no
    // file job. The clicked item is the file that was in the clicked cell
    // when it was pressed: a command resolves the cell again when it runs
    // and does nothing when the cell no longer holds that file (a batch or
    // a job moved or hid it meanwhile).

    // The clicked item, or null.
    TScanItem* ClickedItem() const;
    // The clicked cell, and the file in it when it was pressed or the menu
    // opened on it (null: none).
    void GetClickCell(int& col, int& row) const override;
    void SetClickCell(int col, int row) override;
    TScanItem* ClickCellItem() const override { return ClickItem; }
    void SetClickCellItem(TScanItem* item) override { ClickItem = item; }
    TScanItem* ChosenItem() const override { return chosenItem_; }
    // Opens the item's file (an archive member's cached copy) with the
    // desktop's program (association: the default application of its
    // type); false, logged, when nothing opened it.
    bool OpenItem(TScanItem* item, bool association);
    // OpenItem, and the user told when nothing opened the file.
    void OpenItemOrTell(TScanItem* item, bool association);
    // The first selected items in selection order, as many as the main
    // window's limit allows (0 or empty: all), each with OpenItem.
    void miSelOpenClick();
    // The file manager shows the clicked item in its folder, or its
    // properties; without a file manager on the bus the folder opens with
    // the desktop's program, and the properties are logged as failed.
    void miExplorerClick();
    void miShowPropertiesClick();
    // The rename dialog on the clicked item; the grid is repainted after it.
    void miRenameClick();
    // The selected items' full paths, in selection order, one per line
    // ("\r\n" between them), as the clipboard's text.
    void miCopyPathsClick();
    // After a confirmation, every selected file goes on the black list.
    void miBlacklistClick();
    // The clicked item, or every selected one (at most one per group; else
    // message 11262), becomes its group's master (TScanResults::SetMaster,
    // SetMasters).
    void miSetMasterClick();
    void miSetMastersClick();
    // When the results allow it, after a confirmation, the selected items
    // of each group, pair by pair, are recorded as never similar; or the
    // pair of the two selected items is taken out of the search's list
    // (TScanResults::ForceNotSimilar, CancelForceNotSimilar); both logged.
    void miForceAsNotSimilarClick();
    void miCancelForceAsNotSimilarClick();
    // The viewer on the clicked cell, modal, for a search of similar media
    // (criteria modes 1 and 2).
    void miViewerClick();
    // The internal player on the clicked item.
    void miInternalPlayerClick();
    // Plays the item with the program's media player, or stops it when it
    // is the one playing. Uses no grid state: the viewer calls it with its
    // grid's player.
    static void InternalPlayer(TScanItem* item, TMediaPlayerEx* player);

    // --- Orders ------------------------------------------------------------------------------
    //
    // The results set the orders and sort (TScanResults::OrderItemsBy,
    // OrderGroupsBy, the directions, ReverseItemsOfGroups, ReverseGroupList
    // and the end-of-scan automation's orders); the Order submenu's marks
    // show them.

    // Files by size, then groups by their master's size; nothing at all
    // while the search or a job runs.
    void OrderBySize() override;

private:
    friend struct TScanDrawGridTestAccess;

    // --- The popup menu's host ---------------------------------------------------------------

    TDrawGrid& GridWidget() override { return view_.GridWidget(); }
    const TScan* Search() const override { return view_.Search(); }
    TScanItem* GetItemAt(int col, int row) const override { return view_.GetItemAt(col, row); }
    void GetCellOfItem(const TScanItem* item, int& col, int& row) const override
    {
        view_.GetCellOfItem(item, col, row);
    }
    TMediaPlayerEx* MediaPlayer() const override { return view_.MediaPlayer(); }
    void PlayItem(TScanItem* item) override { InternalPlayer(item, view_.MediaPlayer()); }
    void ApplyTheme() override { view_.ApplyTheme(); }
    void SetPopupMenu(TPopupMenu* menu) override { popup_ = menu; }
    // Gives the menu's entries their commands on this controller.
    void SetMenuCommands();

    // --- Helpers -----------------------------------------------------------------------------

    IScanGridPage* GridPage() const { return view_.GridPage(); }
    // The Go to group commands' common end: the file the results found
    // (TScanResults::SelectedItemOfGroup) gone to; nothing for null.
    void GotoSelectedGroup(TScanItem* target);
    // The presses by kind of cell.
    void CornerCellMouseDown();
    void ColumnHeaderMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void GroupHeaderMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void ItemCellMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    // The drag ends and the cursor is the arrow again. Released: a file
    // dragged is dropped (when accepted), one pressed but not yet dragged
    // is toggled as a Ctrl click.
    void EndDrag(bool released, int x, int y);
    // The file of a Ctrl click leaves the selection, or joins it.
    void ToggleCtrlClicked(TScanItem* item);
    // --- What the results tell ------------------------------------------------------------

    // The marks of the Order entries and of Highlight subgroups, from the
    // results' orders and highlight mode (a click has turned a mark already:
    // it goes where the results say).
    void ShowMarks();
    void OnGroupsChanged(std::uint32_t what) override;

    IScanGridViewPort& view_;
    TScanResults& results_;

    // --- The click state -----------------------------------------------------------------------

    std::int32_t AnchorCol = 1;
    std::int32_t AnchorRow = 1;
    std::int32_t MouseDownX = 0;
    std::int32_t MouseDownY = 0;
    std::int32_t ClickCol = 0;
    std::int32_t ClickRow = 0;
    // The file in the clicked cell when it was pressed or the menu opened on it.
    TScanItem* ClickItem = nullptr;
    // The file chosen last: by a press (null off the files), an arrow key or
    // a move to a file.
    TScanItem* chosenItem_ = nullptr;
    std::uint8_t LeftDown = 0;
    std::uint8_t RightDown = 0;
    std::uint8_t MiddleDown = 0;

    // A file dragged within its group: pressed with Ctrl, dragged once the
    // mouse has moved far enough with the left button held.
    struct sGridDrag
    {
        enum eState : std::uint8_t { None, Pressed, Dragging };
        eState State = None;
        TScanItem* Item = nullptr;
        int Col = 0;
        int Row = 0;
        int X = 0;
        int Y = 0;
    };
    sGridDrag drag_;
    // Wheel rotation not yet a whole notch (high-resolution wheels).
    int wheelRest_ = 0;
    std::unique_ptr<sGridHover> hover_;
    std::unique_ptr<QTimer> hoverTimer_;

    // --- The menu, the assistant, the dialogs ------------------------------------------------------

    QAction* showDegree_ = nullptr;
    TScanGridMenu* menu_ = nullptr;
    TPopupMenu* popup_ = nullptr;
    // Freed by the controller, or by itself when it closes.
    QPointer<TfSelectItems> selectItemsForm_;
    // What the setters above put in.
    std::function<int(bool showHint, QString& text, QString& trimmed)> LocateDialog;
    std::shared_ptr<IExportSaveDialog> ExportSaveDialog;
    std::shared_ptr<IFolderChooser> FolderChooser;
    std::shared_ptr<ISubDirsDialog> SubDirsDialog;
    std::function<void(TScanItem* item, bool association)> OnOpenItem;
};
