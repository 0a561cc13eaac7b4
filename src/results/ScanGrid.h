#pragma once

// The results grid of one search: one data row per group of duplicates and
// one data column per visible file of the group, column 1 the group's master
// as shown; row 0 and column 0 are fixed. It is the view of its page's
// results (results/ScanResults.h), which hold the groups listed and hidden
// in each of the two views and the selection; the grid keeps what is its
// own: the cell of the last press, the zoom level, the rows' heights. Its
// counts of groups, files and volumes are its search's (the search counts
// each batch before the results list it). It receives the messages of its
// threads and of its animation timer.
//
// It paints every cell itself: each file as a card (a picture area, then up
// to four lines of name, folder, size and date, media facts), the column
// headers, each group's header in column 0, and the searching animation of
// an empty grid. Every size follows the zoom level (0 to 4) through the
// tables below; colours and fonts come from the theme.
//
// Thread-safety: main thread only. Other threads reach it only by posting to
// its handle; it reads nothing of them but what they post.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSize>

#include "widgets/DrawGrid.h"
#include "platform/Color.h"
#include "platform/RtlThread.h"
#include "platform/WinMessages.h"
#include "results/FileJob.h"
#include "results/GridMessages.h"
#include "results/ScanGridMenuHost.h"
#include "results/ScanPageView.h"
#include "results/ScanResults.h"
#include "results/SelectedItems.h"
#include "results/SelectionView.h"

class IExportSaveDialog;
class IFolderChooser;
class IResultsMainWindow;
class ISubDirsDialog;
class QAction;
class QPainter;
class QTimer;
class TDesktopThumbnailCache;
class TFileIconCache;
class TGroupItems;
class TJobTh;
class TMediaPlayerEx;
class TPopupMenu;
class TScan;
class TScanGridMenu;
class TScanItem;
class TStackExtractInfoTh;
class TStackExtractSGExifTh;
class TStackExtractThumbnailTh;
class TTimerEx;
class TfSelectItems;
struct sCriteria;
struct sJobParams;
struct sNewGroups;
enum class eLinkKind : std::int32_t;

// The hover record: where the mouse rests and what the hover timer shows.
struct sGridHover
{
    std::int32_t State = 0;
    QTimer* tHover = nullptr; // owned by the grid
    std::int32_t Col = -1;
    std::int32_t Row = -1;
    TScanItem* Item = nullptr;
};

// --- Sizes per zoom level ----------------------------------------------------------------

constexpr int kZoomLevels = 5;

// A file card at one zoom level. The line height is the theme font's and is
// measured by TScanDrawGrid::ApplyTheme; -1 until then.
struct sCellLayout
{
    std::uint8_t ShowAnomalyMark; // the mark of a file whose last job failed
    std::int32_t ThumbSize;       // T: largest thumbnail side
    std::int32_t TextPadV;        // V: above the first and below the last line
    std::int32_t FontDelta;       // F: added to the theme's font size
    std::int32_t LineHeight;      // H: height of "Mg"
    std::int32_t LineGap;         // G: between two lines; below zero only as far as no line covers another
    std::int32_t InnerPad;        // P: inset of picture and text from the card's sides
    std::int32_t Margin;          // M: inset of the card from the cell
};
extern const sCellLayout kDefaultCellLayout[kZoomLevels];

// Per zoom level and pool kind (identical files, image, video, audio): the
// group header shows its picture, and the card's number of text lines.
struct sCellLines
{
    bool HeaderIcon;
    std::int32_t Count;
};
extern const sCellLines CellLines[kZoomLevels][4];

// Per zoom level, in pixels before scaling: the data-column width and the
// group-row height of each pool kind, the width of column 0 and the height of
// row 0.
struct sCellSizes
{
    std::int32_t Width[4];
    std::int32_t Height[4];
    std::int32_t Col0;
    std::int32_t Row0;
};
extern const sCellSizes CellSizeTable[kZoomLevels];

// The frame of the highlight colour that a selected, highlighted card keeps.
extern const std::int32_t SelectionInset[kZoomLevels];
// The highlight colours of subgroups, by subgroup number modulo 12.
extern const TColor SubgroupPalette[12];
// The grey box of a text file's first lines (the group header uses the width).
extern const QSize TextPreviewSize[kZoomLevels];

// The default cell size that a result page gives its grid (through the
// template grid): the zoom level 2 sizes of identical files by content,
// else those of images.
QSize TemplateCellSize(const sCriteria& criteria);

// "mm:ss" below an hour, else "h:mm:ss"; never milliseconds.
QString FormatDurationMs(std::int64_t ms);

class TScanDrawGrid : public TDrawGrid,
                      public TScanGridView,
                      public ISelectionView,
                      private IResultsView,
                      private IScanGridMenuHost
{
public:
    // The grid of the search's results (its page's), a child of parent;
    // the results take mainWindow's options as they stand (the new grid's
    // zoom level among them), and it takes the grid's tips and questions
    // (may be null). The grid follows the results until it goes.
    TScanDrawGrid(TScan* scan, QWidget* parent, IResultsMainWindow* mainWindow, TScanResults& results);
    ~TScanDrawGrid() override;
    TScanDrawGrid(const TScanDrawGrid&) = delete;
    TScanDrawGrid& operator=(const TScanDrawGrid&) = delete;

    // --- Groups in ---------------------------------------------------------------------

    // Rows: the shown groups (at least one row); columns: the largest count
    // of visible files (at least one column).
    void UpdateGridSize();

    // --- Rows and cells ----------------------------------------------------------------

    // Null for rows 0 and -1 and past the last group.
    TGroupItems* GetGroupOfRow(int row) const;
    // Null outside the data cells and past a group's visible files.
    TScanItem* GetItemAt(int col, int row) const override;
    // (-1, -1) when the item is not shown.
    void GetCellOfItem(const TScanItem* item, int& col, int& row) const override;
    // Data columns and rows.
    void GetCellCounts(int& cols, int& rows) const;
    // Data rows that hold a group.
    int GetGroupRowCount() const;

    // --- Counts (the search's) ----------------------------------------------------------

    std::int32_t GroupCount() const;
    std::int32_t ItemCount() const;
    std::uint64_t TotalVolume() const;
    std::uint64_t MasterVolume() const;
    std::int32_t NextGroupId() const;

    // --- Painting ------------------------------------------------------------------------

    // The draw-cell handler: the corner, the column headers, the group
    // headers, then the file cards, or the empty grid's message or animation.
    // Its first call sets the fixed sizes.
    void GridDrawCell(QPainter& canvas, int col, int row, const QRect& rect);
    // The card of the file at (col, row); false when the cell holds none
    // (only its background was painted). queueAtFront: the cell is on
    // screen (its thumbnail goes first in the queue).
    bool DrawItemCell(QPainter& canvas, int col, int row, const QRect& rect, bool queueAtFront);
    // Four corner brackets of thickness t and length l inside the rectangle.
    static void DrawTargetSight(QPainter& canvas, const QRect& rect, int t, int l, TColor color);
    // The first lines of a text file in a grey box at the top of the
    // rectangle: 0 when drawn, or the rectangle's height minus the box's
    // (negative) when it is too low. The lines are read once per item, only
    // from a file that is on a local disk now.
    int DrawTextPreview(QPainter& canvas, TScanItem* item, const QRect& rect);
    // A cell of row 0 (not the corner).
    void DrawColumnHeader(QPainter& canvas, int col, const QRect& rect);

    // --- Thumbnails and icons -----------------------------------------------------------

    // The item's thumbnail scaled into the rectangle (never enlarged),
    // centred: 0 drawn, or nothing to draw; negative: the rectangle is that
    // many pixels too low; 3 no thumbnail (state 4); 5 queued; 7 not before
    // the retry time, or the queue refused it; any other positive value, no
    // picture now. Loads a thumbnail from its cache when none is held, asks
    // the thread for one (at the front of its queue with queueAtFront), and
    // trims the held ones beyond 50. drawn, when asked, receives where the
    // picture went.
    int DrawThumbnailImage(QPainter& canvas, TScanItem* item, int col, int row, const QRect& rect,
                           bool queueAtFront, QRect* drawn = nullptr);
    // Loads the item's "Thumbnail.jpg" of the program's cache as its held
    // picture; a picture that does not decode is logged and gives state 4.
    void ExtractThumbnailVrxCache(TScanItem* item);
    // The desktop's thumbnail, read from its cache only (never extracted
    // here): 0 held now; 2 queued to the thread; 7 refused by the queue; 3
    // or 6 none (state 4).
    int ExtractThumbnailWinThumb(TScanItem* item, bool queueAtFront);
    // Frees up to 10 held thumbnails, from the end of the grid away from the
    // item's row; pictures wider than 2159 pixels stay.
    void TrimThumbnails(TScanItem* item);
    // The thread's queue ran empty: the cells of up to 10 rows below the view
    // are painted off-screen, which queues their thumbnails at the end.
    void PrefetchThumbnails();
    // The rectangle of a cell as painted from the current top-left cell,
    // also below the visible area.
    QRect VisibleCellRect(int col, int row) const;
    // The 48-pixel icon of the item's type with its top-left at (x, y).
    void DrawFileTypeIcon(QPainter& canvas, const TScanItem* item, int x, int y);
    // A cell of column 0 (not the corner).
    void DrawGroupHeader(QPainter& canvas, int row, const QRect& rect);
    // The tops of the text lines of a group header whose cell starts at top:
    // the layout's places, moved down where a line would cover the one above
    // it (Shift: how far the volume line moved); Bottom under the last line.
    struct sGroupHeaderRows
    {
        int Count = 0;
        int Label1 = 0;
        int Volume = 0;
        int Label2 = 0;
        int Shift = 0;
        int Bottom = 0;
    };
    sGroupHeaderRows GroupHeaderRows(int level, int top, const QFont& valueFont, const QFont& labelFont) const;
    // A data cell of a grid without groups: the message of a search that
    // found nothing, or the searching animation.
    void DrawEmptyGridCell(QPainter& canvas, const QRect& rect);
    // Cell (1, 1) with the animation frame of the timer's tick and the text.
    void DrawSearchingCell(QPainter& canvas);
    // The animation's tick: cell (1, 1) is painted again.
    void DrawSearchingCell();
    // The grid's colour from the main window's template grid, and the line
    // height of each zoom level in the theme's cell font.
    void ApplyTheme() override;
    // The line height of "Mg" in the theme's cell font at each zoom level.
    void MeasureCellTextHeights();
    // The height of the text lines of a card at the level.
    int TextAreaHeight(int level, int lines) const;
    // The texts of the media facts line of the item's card at (col, row),
    // left and right; empty for files and for facts not known yet.
    void MediaLine(TScanItem* item, int col, int row, QString& left, QString& right);

    // --- Sizes ------------------------------------------------------------------------------

    // Width of column 0 and height of row 0.
    void InitFixedSizes();
    // A column's width for the zoom level (column 0 or a data column); with
    // growOnly a column only widens to it.
    void SetColumnWidth(int col, bool growOnly);
    // Lays the whole grid out again for the level; nothing for the current
    // one. A column 0 collapsed to 10 pixels stays so.
    void SetZoomLevel(int level);
    // Every group row back to its pool kind's height.
    void ResetRowHeights();

    // --- Jobs and the assistant -------------------------------------------------------------

    // The end-of-job message: nothing when cancelled; a warning when files
    // of the job failed (faults: the job's own count, whatever was selected
    // since); nothing for a deletion without faults; else the success. The
    // extra text follows after an empty line.
    void JobReport(std::int32_t jobKind, bool cancelled, const QString& extra, std::int32_t faults);
    void ShowJobRunning();
    // The view's side of a job's completion (done: what the results'
    // completion did), on the main thread: the panel hidden, the layout
    // follows, the end-of-job message is shown and deleted masters may be
    // replaced; the result's faults are reported.
    void JobDone(std::int32_t jobKind, bool cancelled, const sJobResult& result, const QString& extra,
                 const sJobCompletion& done);
    // The grid's selection assistant, made for the file in the clicked cell
    // and shown modeless; nothing while the grid has one.
    void OpenSelectItemsForm();
    void DetachSelectItemsForm() override;
    // The assistant's view: a repaint; the input focus.
    void RepaintSelection() override { InvalidateGrid(); }
    void FocusView() override { setFocus(); }

    // --- The page's view of the grid --------------------------------------------------------

    void StartAnimation() override;
    void StopAnimation() override;
    void UpdateSelectionInfo(bool skipProperties) override;
    void HideSelectItemsForm() override;
    void ShowSelectItemsForm() override;
    HWND Handle() const override { return window_.Handle(); }
    // The results the grid shows (its page's): their groups, selection,
    // options and file job.
    TScanResults& Results() override { return results_; }
    const TScanResults& Results() const { return results_; }
    // The main window that asks the grid's questions; may be null.
    IResultsMainWindow* MainWindow() const { return mainWindow_; }
    // The player the grid and its viewer play sounds on, handed in by the
    // main window when it makes the page; null plays nothing.
    void SetMediaPlayer(TMediaPlayerEx* player) { mediaPlayer_ = player; }
    TMediaPlayerEx* MediaPlayer() const override { return mediaPlayer_; }

    // --- Selection -------------------------------------------------------------------------
    //
    // The results select (their building blocks and commands); the grid
    // turns cells, rows and columns into their files and shows the selection
    // when the results tell it changed.

    // A building block, told by the change around it (TScanResults::TChange)
    // or TScanResults::Commit: unless additive, clears the selection, then
    // selects the item.
    void SelectSingleItem(TScanItem* item, bool additive);
    // In one change: adds the files of the rectangle between two cells
    // (clearing first when asked), nothing when a coordinate is 0.
    void SelectRange(int col1, int row1, int col2, int row2, bool clear);
    // Each in one change of the results, so a selection it changed is told
    // once, at its end: selects or unselects the visible files of a shown
    // group's row, or of a data column in every shown group.
    void SetGroupSelection(int row, bool select);
    void SetColumnSelection(int col, bool select);
    // The only selected file moves to its neighbour (key 37 left, 38 up, 39
    // right, 40 down; up and down keep the column); null, changing nothing,
    // unless one file is selected and the neighbour's cell holds a file.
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
    // Makes the column the left one and the row the top one when they are
    // not shown whole.
    void ScrollIntoView(int col, int row);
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
    // The properties of the item, or of the only selected file; the
    // properties grid is hidden when there is none.
    void ShowItemProperties(TScanItem* item = nullptr);

    // --- Selection commands ---------------------------------------------------------------
    //
    // The Select menu and its keys call the results' commands; these are the
    // ones that need the clicked cell.

    // Toggles the file of column ClickCol in every group, or every file of
    // row ClickRow (outside the groups' rows nothing is toggled).
    void miReverseColumnClick();
    void miReverseLineClick();
    // The selection assistant for the clicked cell's file; nothing while
    // the grid has one.
    void miSelectAssistantClick();

    // --- Views and navigation -------------------------------------------------------------
    //
    // The results hide groups and files and show them again (the page's
    // filters, the menu's hiding commands, Display all the hidden
    // duplicates); the grid lays its rows out again as they tell it.

    // Switches between the duplicates and the unique files (built at the
    // first switch) of a search finished without a job; the selection stays.
    void miShowSingleItemsClick();
    // Criterion 1 to 12: every shown group numbers its subgroups; 0 clears
    // them and the marks of the entries; 13 gives the selected files the
    // colour, or takes it off the one selected file that has it already.
    void ApplyHighlight(std::int32_t criterion, std::int32_t colour);
    // An entry of Highlight subgroups: its mark, then ApplyHighlight.
    void HighlightByCriterion(std::int32_t criterion);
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
    bool IsGroupColumnCollapsed() const;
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

    // --- Mouse and hover ----------------------------------------------------------------------

    // A press at (x, y) of the viewport: the cell, the button bytes, what the
    // press does by cell, and the anchor moved to the cell.
    void GridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void GridMouseUp();
    // The hover: the status bar follows the file under the mouse, and the
    // hint timer the card's text lines.
    void GridMouseMove(int x, int y);
    void GridMouseLeave();
    void HoverTimerTick();
    // One notch: a row, with Shift a column.
    void GridMouseWheelDown(Qt::KeyboardModifiers shift);
    void GridMouseWheelUp(Qt::KeyboardModifiers shift);
    // Whether the file being dragged may be dropped at (x, y): in its own
    // row, on an edge of another file's cell that changes the order.
    bool GridDragOver(int x, int y) const;
    // Moves the dragged file before or after the file at (x, y)
    // (TScanResults::MoveItem); nothing when the drop is refused.
    void GridDragDrop(int x, int y);
    // Opens the file of the press that began the double click.
    void GridDblClick();
    // The grid keeps its own selection: no cell ever becomes the current one.
    static bool GridSelectCell(int, int) { return false; }
    // Opens an item with its program, or with the program associated with
    // its type; OpenItem unless replaced.
    void SetOnOpenItem(std::function<void(TScanItem* item, bool association)> open) { OnOpenItem = std::move(open); }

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
    // (criteria modes 1 and 2); freed when it closes.
    void miViewerClick();
    // The internal player on the clicked item.
    void miInternalPlayerClick();
    // Plays the item with the program's media player, or stops it when it
    // is the one playing. Uses no grid state: the viewer calls it with its
    // grid's player.
    static void InternalPlayer(TScanItem* item, TMediaPlayerEx* player);

    // --- Orders ------------------------------------------------------------------------------
    //
    // The results set the orders and sort (SetItemOrderAndSort,
    // SetGroupOrderAndSort, the directions, ReverseItemsOfGroups,
    // ReverseGroupList and the end-of-scan automation's orders); the Order
    // submenu's marks show them. The rows keep the heights of their groups
    // and the page's counters follow as the results tell it.

    // Drops the item order: 0, and no entry of Order > Duplicates checked
    // (the direction keeps its mark).
    void ClearItemOrder();
    // The handlers of the Order entries and keys. An item order checks its
    // entry and takes the direction of its submenu; a group order moves its
    // mark only once the search is finished without a job, but sorts in any
    // case; a direction keeps the order's code (0 stays 0).
    void OrderItemsBy(std::int32_t code);
    void OrderGroupsBy(std::int32_t code);
    void OrderItemsDirection(bool ascending);
    void OrderGroupsDirection(bool ascending);
    // Files by size, then groups by their master's size; nothing at all
    // while the search or a job runs.
    void OrderBySize() override;

    // --- Fields, in the program's order ----------------------------------------------------

    TScan* Scan;
    // Freed by the grid, or by itself when it closes.
    QPointer<TfSelectItems> SelectItemsForm;
    TThread::Ptr<TStackExtractThumbnailTh> ThumbnailThread;
    std::int32_t ZoomLevel = 2;
    std::unique_ptr<sGridHover> Hover;
    TPopupMenu* pmGrid = nullptr;
    // The popup menu's entries and the key handler (a child of the grid).
    TScanGridMenu* Menu = nullptr;
    std::unique_ptr<TTimerEx> AnimationTimer;
    // The popup menu's switch of the degree of similarity on the cards.
    QAction* miShowDegree = nullptr;
    // The cards' layout per zoom level, with the measured line heights.
    std::array<sCellLayout, kZoomLevels> CellLayout;

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Refills SavedColWidths before the grid sizes a column.
    void LeftButtonReleased(QMouseEvent& event) override;
    // The mouse's events, handed to the handlers above.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // A column sized by the mouse: one made narrower than its level's width
    // grows back; with Ctrl every data column then takes its width.
    void ColWidthsChanged() override;

private:
    friend struct TScanDrawGridTestAccess;

    // --- Fields, in the program's order ------------------------------------------------------

    // 512 x 512 checkerboard behind transparent thumbnails.
    QImage CheckerBitmap;
    // Widths of data columns 1 .. ColCount - 1 at the last left-button release.
    std::vector<std::int32_t> SavedColWidths;
    TThread::Ptr<TStackExtractSGExifTh> ExifThread;
    TThread::Ptr<TStackExtractInfoTh> InfoThread;
    // The desktop's thumbnail cache, read on the main thread (cache only).
    std::unique_ptr<TDesktopThumbnailCache> ThumbnailCache;
    std::unique_ptr<TFileIconCache> IconCache;
    std::int32_t AnchorCol = 1;
    std::int32_t AnchorRow = 1;
    // The selection events told so far (SelectionRefresh shows it once).
    std::uint64_t selectionTold_ = 0;
    std::int32_t PaintCount = 0;
    std::int32_t ThumbnailCount = 0;
    std::int32_t LastLeftCol = 1;
    std::int32_t LastTopRow = 1;
    std::int32_t MouseDownX = 0;
    std::int32_t MouseDownY = 0;
    std::int32_t ClickCol = 0;
    std::int32_t ClickRow = 0;
    // The file in the clicked cell when it was pressed or the menu opened on it.
    TScanItem* ClickItem = nullptr;
    std::uint8_t LeftDown = 0;
    std::uint8_t RightDown = 0;
    std::uint8_t MiddleDown = 0;
    bool Zooming = false;
    // What the setters above put in.
    std::function<int(bool showHint, QString& text, QString& trimmed)> LocateDialog;
    std::shared_ptr<IExportSaveDialog> ExportSaveDialog;
    std::shared_ptr<IFolderChooser> FolderChooser;
    std::shared_ptr<ISubDirsDialog> SubDirsDialog;
    std::function<void(TScanItem* item, bool association)> OnOpenItem;

    // --- The popup menu's host ---------------------------------------------------------------

    TDrawGrid& GridWidget() override { return *this; }
    const TScan* Search() const override { return Scan; }
    void PlayItem(TScanItem* item) override { InternalPlayer(item, mediaPlayer_); }
    QAction* ShowDegreeEntry() const override { return miShowDegree; }
    void SetPopupMenu(TPopupMenu* menu) override { pmGrid = menu; }
    // Gives the menu's entries their commands on this grid.
    void SetMenuCommands();

    // --- Selection and the mouse: helpers --------------------------------------------------

    // The page's side of the selection and the hover; null without a page.
    IScanGridPage* GridPage() const;
    // The Go to group commands' common end: the file the results found
    // (TScanResults::SelectedItemOfGroup) gone to; nothing for null.
    void GotoSelectedGroup(TScanItem* target);
    // What the building blocks changed is told (repaint, properties and the
    // status bar's selection text); an unchanged selection is shown again.
    void SelectionRefresh();
    // What the results tell: the selection shown again (the properties
    // hidden when it is empty), the jobs' panel, progress and end.
    void OnSelectionChanged() override;
    void OnJobStarted(TJobTh& job) override;
    void OnJobEnded(TJobTh& job, const sJobCompletion& done) override;
    // Groups joined the shown list. A batch of the search: the first
    // groups' tip, the animation stopped once a group has its number, the
    // columns grown to the widest group, the new rows at their kind's
    // height, one repaint. The duplicate folders at the top: the rows below
    // keep the heights of their groups.
    void OnGroupsAdded(const sGroupsAdded& added) override;
    // The presses by kind of cell.
    void CornerCellMouseDown();
    void ColumnHeaderMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void GroupHeaderMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void ItemCellMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    // The card's text lines at (col, row) as painted; empty when the cell is
    // not shown.
    QRect HintZone(int col, int row, const TScanItem* item) const;
    // The drag ends (dropped when asked and accepted) and the cursor is the
    // arrow again.
    void EndDrag(bool drop, int x, int y);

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

    // Gives every other data column the width of the column.
    void EqualColWidths(int col);
    // The main window's choice to hide empty groups (and gone files).
    bool AutoHideEmptyGroups() const;
    // After groups came back: sizes, row heights, column widths of the zoom
    // level.
    void ReLayoutGroups();
    // The height of a group row of the pool kind for the zoom level.
    int GroupRowHeight(std::int32_t kind) const;
    // Width of column 0 and height of row 0 for the zoom level, scaled.
    int FixedColWidth() const;
    int FixedRowHeight() const;
    // The kind of a group's pool; 0 without one.
    static std::int32_t KindOf(const TGroupItems* group);
    // The level, kept inside the tables.
    int Level() const;
    // A row that needs more height: while painting, it grows after the paint
    // (which then runs once more); never shrinks.
    void GrowRow(int row, int height);
    void ApplyGrownRows();
    // The card's file-type icon centred in its picture area, when the area
    // is high enough; else the row grows and false is returned.
    bool DrawItemIcon(QPainter& canvas, TScanItem* item, const QRect& rect, int textHeight, int row);
    // The item's held picture, replaced (the held count follows); null frees it.
    void HoldThumbnail(TScanItem* item, QImage image);
    // The state the results keep of the item, given now when it has none
    // (main thread).
    sItemState& StateOf(TScanItem* item) { return results_.GiveState(item); }
    // Its paint cache, given now when it has none (main thread).
    sItemCache& CacheOf(TScanItem* item) { return results_.GiveCache(item); }
    // Hands the item to the thumbnail thread: false when queued.
    bool QueueThumbnail(TScanItem* item, std::int32_t size, bool queueAtFront);
    // Hands the item whose media facts are unknown to the information
    // thread, once.
    void RequestItemInfo(TScanItem* item);
    // The first item of a group a header picture stands for: present or in
    // fault, with a media kind.
    TScanItem* PictureItem(const TGroupItems* group) const;

    // The results the grid shows: its page's.
    TScanResults& results_;
    IResultsMainWindow* mainWindow_;
    TMediaPlayerEx* mediaPlayer_ = nullptr;
    TMsgWindow window_;
    // The cards' text font per level (the theme's cell font plus the level's
    // delta), set with the line heights.
    std::array<QFont, kZoomLevels> cellFonts_;
    // Rows to grow once the paint under way ends; a paint is under way.
    std::vector<std::pair<int, int>> grownRows_;
    bool painting_ = false;
    bool growQueued_ = false;
    // The monospace font of text previews.
    QFont previewFont_;

    // --- Orders: helpers ---------------------------------------------------------------------

    // The Order entry of that name; null without a menu.
    QAction* OrderEntry(const char* name) const;
    // Whether the submenu of files (or of groups) has "Ascending order" checked.
    bool OrderAscending(bool items) const;
    void CheckOrderEntry(const char* name);
    // The mark of Order > Groups after the entry of the code was chosen.
    void PlaceGroupOrderMark(std::int32_t code);
    // The group-order entry last checked while the search was finished.
    QAction* groupOrderMark_ = nullptr;

    // --- What the results tell of their groups (views and orders) ---------------------------
    //
    // Groups that came back: the grid laid out again (the heights by the
    // groups' final places: the order the results then apply moves no
    // height). Groups that left: the sizes. Groups that moved: each row
    // keeps its group's height. Files hidden, shown again or gone: the
    // sizes; files reordered: the page's counters, and "By file name"
    // checked for the order by file name (the end-of-scan automation's);
    // every change repaints. The other view: sizes, heights, the page's
    // histogram.
    void OnGroupsRemoved() override;
    void OnGroupsMoved(const std::vector<std::size_t>& from) override;
    void OnGroupsChanged(std::uint32_t what) override;
    void OnViewSwitched(bool singles) override;
    // The groups that came back (OnGroupsAdded, CameBack).
    void GroupsCameBack();
    // Rows laid out again by groups that came back, until the changes of
    // the same command are told.
    bool rowsLaidOut_ = false;
};
