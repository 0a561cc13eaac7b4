#pragma once

// The results grid of one search: one data row per group of duplicates and
// one data column per visible file of the group, column 1 the group's master
// as shown; row 0 and column 0 are fixed. It is the view of its page's
// results (results/ScanResults.h), which hold the groups listed and hidden
// in each of the two views and the selection: it paints, lays its rows out
// and follows what the results tell. Its input goes to its controller
// (results/ScanGridController.h), which keeps the click state, the menu and
// the commands and calls the results. The grid keeps what is its own: the
// zoom level, the rows' heights, the thumbnails and their threads. Its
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
#include <QSize>

#include "widgets/DrawGrid.h"
#include "platform/Color.h"
#include "platform/RtlThread.h"
#include "platform/WinMessages.h"
#include "results/FileJob.h"
#include "results/GridMessages.h"
#include "results/ScanGridController.h"
#include "results/ScanPageView.h"
#include "results/ScanResults.h"
#include "results/SelectedItems.h"

class IResultsMainWindow;
class QPainter;
class QTimer;
class TDesktopThumbnailCache;
class TFileIconCache;
class TGroupItems;
class TJobTh;
class TMediaPlayerEx;
class TScan;
class TScanItem;
class TStackExtractInfoTh;
class TStackExtractSGExifTh;
class TStackExtractThumbnailTh;
class TTimerEx;
struct sCriteria;
struct sNewGroups;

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
                      public IScanGridViewPort,
                      private IResultsView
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
    TGroupItems* GetGroupOfRow(int row) const override;
    // Null outside the data cells and past a group's visible files.
    TScanItem* GetItemAt(int col, int row) const override;
    // (-1, -1) when the item is not shown.
    void GetCellOfItem(const TScanItem* item, int& col, int& row) const override;
    // Data columns and rows.
    void GetCellCounts(int& cols, int& rows) const override;
    // Data rows that hold a group.
    int GetGroupRowCount() const override;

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

    // --- Jobs -----------------------------------------------------------------------------

    // The end-of-job message: nothing when cancelled; a warning when files
    // of the job failed (faults: the job's own count, whatever was selected
    // since), naming after an empty line the files among them that changed
    // since the search (changed: their paths); nothing for a deletion
    // without faults; else the success. The extra text follows after an
    // empty line.
    void JobReport(std::int32_t jobKind, bool cancelled, const QString& extra, std::int32_t faults,
                   const QStringList& changed = {});
    // The view's side of a job's completion (done: what the results'
    // completion did), on the main thread: the layout follows and the
    // end-of-job message is shown; the result's faults are reported.
    void JobDone(std::int32_t jobKind, bool cancelled, const sJobResult& result, const QString& extra,
                 const sJobCompletion& done);
    // The input focus.
    void FocusView() override { setFocus(); }

    // --- The page's view of the grid --------------------------------------------------------

    void StartAnimation() override;
    void StopAnimation() override;
    // The animation's tick interval, in milliseconds.
    void SetAnimationInterval(std::uint32_t interval);
    void UpdateSelectionInfo(bool skipProperties) override;
    void HideSelectItemsForm() override;
    void ShowSelectItemsForm() override;
    HWND Handle() const override { return window_.Handle(); }
    // The results the grid shows (its page's): their groups, selection,
    // options and file job.
    TScanResults& Results() override { return results_; }
    const TScanResults& Results() const { return results_; }
    // The main window that asks the grid's questions; may be null.
    IResultsMainWindow* MainWindow() const override { return mainWindow_; }
    // The player the grid and its viewer play sounds on, handed in by the
    // main window when it makes the page; null plays nothing.
    void SetMediaPlayer(TMediaPlayerEx* player) { mediaPlayer_ = player; }
    TMediaPlayerEx* MediaPlayer() const override { return mediaPlayer_; }

    // --- The controller ---------------------------------------------------------------------

    // The mouse, the keys, the menu and the commands: the grid's input goes
    // there, and it calls the results and this view.
    TScanGridController& Controller() { return *controller_; }
    const TScanGridController& Controller() const { return *controller_; }
    // What the view reads of the controller: the menu's switch of the degree
    // of similarity on the cards.
    bool ShowDegree() const;

    // --- The controller's port (results/ScanGridViewPort.h) ---------------------------------

    TDrawGrid& GridWidget() override { return *this; }
    TScan* Search() const override { return scan_; }
    // The page that shows the grid's selection, hints and properties (null:
    // none), handed in by the page that made the grid.
    IScanGridPage* GridPage() const override { return page_; }
    void SetGridPage(IScanGridPage* page) { page_ = page; }
    void CellAtPoint(int x, int y, int& col, int& row) const override;
    QRect CellBounds(int col, int row) const override;
    QRect CardBounds(int col, int row) const override;
    QRect HintZone(int col, int row, const TScanItem* item) const override;
    QRect ClientRectInParent() const override;
    void Repaint() override { InvalidateGrid(); }
    void SetRedraw(bool on) override;
    void ScrollIntoView(int col, int row) override;
    void ShowCell(int col, int row) override;
    void ScrollNotch(bool columns, bool forward) override;
    void SetCellCursor(Qt::CursorShape shape) override;
    void SelectionRefresh() override;
    bool IsGroupColumnCollapsed() const override;
    void SetGroupColumnCollapsed(bool collapsed) override;
    void ForgetThumbnails() override;
    void OpenViewer(int col, int row) override;
    // The properties of the item, or of the only selected file; the
    // properties grid is hidden when there is none.
    void ShowItemProperties(TScanItem* item = nullptr);
    // The level of the cells' sizes (0 to 4); the cards' layout per level,
    // with the measured line heights.
    std::int32_t ZoomLevel() const { return zoomLevel_; }
    const std::array<sCellLayout, kZoomLevels>& CellLayout() const { return cellLayout_; }

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Refills SavedColWidths before the grid sizes a column.
    void LeftButtonReleased(QMouseEvent& event) override;
    // The mouse's events, turned into calls on the controller.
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

    TScan* scan_;
    TThread::Ptr<TStackExtractThumbnailTh> ThumbnailThread;
    std::int32_t zoomLevel_ = 2;
    std::unique_ptr<TTimerEx> AnimationTimer;
    // The cards' layout per zoom level, with the measured line heights.
    std::array<sCellLayout, kZoomLevels> cellLayout_;
    // 512 x 512 checkerboard behind transparent thumbnails.
    QImage CheckerBitmap;
    // Widths of data columns 1 .. ColCount - 1 at the last left-button release.
    std::vector<std::int32_t> SavedColWidths;
    TThread::Ptr<TStackExtractSGExifTh> ExifThread;
    TThread::Ptr<TStackExtractInfoTh> InfoThread;
    // The desktop's thumbnail cache, read on the main thread (cache only).
    std::unique_ptr<TDesktopThumbnailCache> ThumbnailCache;
    std::unique_ptr<TFileIconCache> IconCache;
    // The selection events told so far (SelectionRefresh shows it once).
    std::uint64_t selectionTold_ = 0;
    std::int32_t PaintCount = 0;
    std::int32_t ThumbnailCount = 0;
    std::int32_t LastLeftCol = 1;
    std::int32_t LastTopRow = 1;
    bool Zooming = false;

    // --- What the results tell --------------------------------------------------------------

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
    IScanGridPage* page_ = nullptr;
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
    // The mouse, the keys, the menu and the commands.
    std::unique_ptr<TScanGridController> controller_;

    // --- What the results tell of their groups (views and orders) ---------------------------
    //
    // Groups that came back: the grid laid out again (the heights by the
    // groups' final places: the order the results then apply moves no
    // height). Groups that left: the sizes. Groups that moved: each row
    // keeps its group's height. Files hidden, shown again or gone: the
    // sizes; every change repaints. The other view: sizes, heights.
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
