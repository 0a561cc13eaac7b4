#pragma once

// The results grid of one search: one data row per group of duplicates and
// one data column per visible file of the group, column 1 the group's master
// as shown; row 0 and column 0 are fixed. It is the page's model of what is
// shown: the groups listed and hidden in each of its two views, the
// selection, the cell of the last press, the zoom level. Its counts of
// groups, files and volumes are its search's (the search counts each batch
// before the grid lists it). It receives the messages of its threads and of
// its animation timer.
//
// Thread-safety: main thread only. Other threads reach it only by posting to
// its handle; it reads nothing of them but what they post.

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>

#include "lib/DrawGrid.h"
#include "platform/WinMessages.h"
#include "results/ScanPageView.h"

class IResultsMainWindow;
class QTimer;
class TFileIconCache;
class TGroupItems;
class TJobTh;
class TPopupMenu;
class TScan;
class TScanItem;
class TStackExtractInfoTh;
class TStackExtractSGExifTh;
class TStackExtractThumbnailTh;
class TTimerEx;
class TfSelectItems;
struct sNewGroups;

// The messages of a results grid.
constexpr unsigned WM_GridThumbnailReady = WM_USER + 33;
constexpr unsigned WM_GridThumbnailsDone = WM_USER + 34;
constexpr unsigned WM_GridInfoReady = WM_USER + 35;
constexpr unsigned WM_GridExifReady = WM_USER + 36;
// WM_GridSetFocus (WM_USER + 37) is the search's (scan/ScanMessages.h).
constexpr unsigned WM_GridEqualColWidths = WM_USER + 38;
constexpr unsigned WM_GridSearchingTick = WM_USER + 39;

// The hover record: where the mouse rests and what the hover timer shows.
struct sGridHover
{
    std::int32_t State = 0;
    QTimer* tHover = nullptr; // owned by the grid
    std::int32_t Col = -1;
    std::int32_t Row = -1;
    TScanItem* Item = nullptr;
};

// Kinds of file jobs whose end the grid reports.
namespace eJobKind {
enum : std::int32_t { DeleteFiles = 1 };
}

using TGroupList = std::vector<TGroupItems*>;

class TScanDrawGrid : public TDrawGrid, public TScanGridView
{
public:
    // The grid of the search, a child of parent; mainWindow gives the new
    // grid's zoom level and takes its tips (may be null).
    TScanDrawGrid(TScan* scan, QWidget* parent, IResultsMainWindow* mainWindow);
    ~TScanDrawGrid() override;
    TScanDrawGrid(const TScanDrawGrid&) = delete;
    TScanDrawGrid& operator=(const TScanDrawGrid&) = delete;

    // --- Groups in ---------------------------------------------------------------------

    // Lists the groups the search placed with the record (shown, or hidden
    // by their pool's filter), grows the columns and rows, gives the new rows
    // their kind's height and repaints once.
    void AddResultGroups(const sNewGroups& groups);
    // The groups at the top, the last of the list first; numbered when they
    // have no number. Rows keep the heights of their groups.
    void InsertGroups(const TGroupList& groups);
    // Rows: the shown groups (at least one row); columns: the largest count
    // of visible files (at least one column).
    void UpdateGridSize();

    // --- Rows and cells ----------------------------------------------------------------

    // Null for rows 0 and -1 and past the last group.
    TGroupItems* GetGroupOfRow(int row) const;
    // Null outside the data cells and past a group's visible files.
    TScanItem* GetItemAt(int col, int row) const;
    // (-1, -1) when the item is not shown.
    void GetCellOfItem(const TScanItem* item, int& col, int& row) const;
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

    // --- Jobs and the assistant -------------------------------------------------------------

    // The end-of-job message: nothing when cancelled; a warning when files
    // of the job failed; nothing for a deletion without faults; else the
    // success. The extra text follows after an empty line.
    void JobReport(std::int32_t jobKind, bool cancelled, const QString& extra, const std::vector<TScanItem*>& jobItems);
    void ShowJobRunning();
    void DetachSelectItemsForm();

    // --- The page's view of the grid --------------------------------------------------------

    bool IsJobRunning() const override { return Job != nullptr; }
    void StartAnimation() override;
    void StopAnimation() override;
    void UpdateSelectionInfo(bool withProperties) override;
    void FilterGroupsByKind(bool hide, std::int32_t kind) override;
    void HideCompletedGroups(bool hide) override;
    void HideSelectItemsForm() override;
    void ShowSelectItemsForm() override;
    HWND Handle() const override { return window_.Handle(); }

    // --- Fields, in the program's order ----------------------------------------------------

    TScan* Scan;
    TfSelectItems* SelectItemsForm = nullptr;
    // The shown groups of the current view: DuplicateGroups or SingleGroups.
    TGroupList* Groups;
    TGroupList DuplicateGroups;
    std::unique_ptr<TGroupList> SingleGroups;
    TGroupList* HiddenGroups;
    TGroupList HiddenDuplicateGroups;
    std::unique_ptr<TGroupList> HiddenSingleGroups;
    // 512 x 512 checkerboard behind transparent thumbnails.
    QImage CheckerBitmap;
    // Widths of data columns 1 .. ColCount - 1 at the last left-button release.
    std::vector<std::int32_t> SavedColWidths;
    // The file job attached to the grid.
    TJobTh* Job = nullptr;
    TStackExtractThumbnailTh* ThumbnailThread = nullptr;
    TStackExtractSGExifTh* ExifThread = nullptr;
    TStackExtractInfoTh* InfoThread = nullptr;
    TFileIconCache* IconCache = nullptr;
    std::uint64_t SelectedSize = 0;
    std::vector<TScanItem*> SelectedItems;
    TScanItem* NavItem = nullptr;
    std::int32_t AnchorCol = 1;
    std::int32_t AnchorRow = 1;
    std::int32_t ZoomLevel = 2;
    std::int32_t PaintCount = 0;
    std::int32_t ThumbnailCount = 0;
    std::int32_t LastLeftCol = 1;
    std::int32_t LastTopRow = 1;
    std::unique_ptr<sGridHover> Hover;
    std::int32_t MouseDownX = 0;
    std::int32_t MouseDownY = 0;
    std::int32_t ClickCol = 0;
    std::int32_t ClickRow = 0;
    std::uint8_t LeftDown = 0;
    std::uint8_t RightDown = 0;
    std::uint8_t MiddleDown = 0;
    TPopupMenu* pmGrid = nullptr;
    std::unique_ptr<TTimerEx> AnimationTimer;
    bool Zooming = false;

protected:
    void customEvent(QEvent* event) override;
    // Refills SavedColWidths before the grid sizes a column.
    void LeftButtonReleased(QMouseEvent& event) override;

private:
    // Gives every other data column the width of the column.
    void EqualColWidths(int col);
    // The width of a data column, or of column 0, for the zoom level; with
    // growOnly a column only widens to it.
    void SetColumnWidth(int col, bool growOnly);
    // The height of a group row of the pool kind for the zoom level.
    int GroupRowHeight(std::int32_t kind) const;
    // The kind of a group's pool; 0 without one.
    static std::int32_t KindOf(const TGroupItems* group);

    IResultsMainWindow* mainWindow_;
    TMsgWindow window_;
};
