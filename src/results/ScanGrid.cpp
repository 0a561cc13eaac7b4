#include "results/ScanGrid.h"

#include <algorithm>
#include <exception>

#include <QPainter>
#include <QTimer>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenSysMessages.h"
#include "lib/TimerEx.h"
#include "mediabase/BitmapEx.h"
#include "results/ResultsMainWindow.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"
#include "themes/Themes.h"

namespace {

// Cell sizes per zoom level: the data-column width and the group-row height
// of each pool kind (identical files, images, videos, audio).
struct sCellSizes
{
    int width[4];
    int height[4];
};
constexpr sCellSizes kCellSizeTable[5] = {
    {{70, 55, 55, 55}, {60, 45, 45, 84}},       {{120, 96, 96, 96}, {110, 90, 90, 125}},
    {{180, 174, 174, 174}, {120, 187, 176, 235}}, {{200, 300, 300, 300}, {120, 150, 150, 235}},
    {{200, 550, 550, 550}, {120, 150, 150, 235}},
};

constexpr std::uint32_t kDefaultAnimationInterval = 100;
// The checkerboard behind transparent thumbnails ($F5F6C8, $DDDDDD).
constexpr TColor kCheckerBack = 0xF5F6C8;
constexpr TColor kCheckerSquare = 0xDDDDDD;

} // namespace

TScanDrawGrid::TScanDrawGrid(TScan* scan, QWidget* parent, IResultsMainWindow* mainWindow)
    : TDrawGrid(parent)
    , Scan(scan)
    , Groups(&DuplicateGroups)
    , HiddenGroups(&HiddenDuplicateGroups)
    , mainWindow_(mainWindow)
    , window_(this)
{
    SetColCount(2);
    SetRowCount(2);
    LastLeftCol = FixedCols();
    LastTopRow = FixedRows();

    // The extraction threads and the icon cache take their places here.

    const std::int32_t interval = gTheme.AnimSearchingTimer > 0 ? gTheme.AnimSearchingTimer : 0;
    AnimationTimer = std::make_unique<TTimerEx>(2, interval > 0 ? std::uint32_t(interval) : kDefaultAnimationInterval,
                                                false);
    AnimationTimer->SetTargetControl(window_, WM_GridSearchingTick, 0, 0);

    CheckerBitmap = QImage(512, 512, QImage::Format_RGB32);
    {
        QPainter canvas(&CheckerBitmap);
        DrawCheckerboard(canvas, 512, 512, kCheckerBack, kCheckerSquare, 10);
    }

    // The system's thumbnail cache comes with the cell thumbnails.

    ZoomLevel = mainWindow_ != nullptr ? std::clamp(mainWindow_->CellsSizePosition(), 0, 4) : 2;
    Zooming = false;

    // The popup menu comes with the grid's commands.

    Hover = std::make_unique<sGridHover>();
    Hover->tHover = new QTimer(this);
    Hover->tHover->setSingleShot(true);

    PaintCount = 0;
    ThumbnailCount = 0;
    AnchorCol = 1;
    AnchorRow = 1;
}

TScanDrawGrid::~TScanDrawGrid()
{
    // The timer's thread first: its ticks go to this grid.
    AnimationTimer.reset();
    // The lists of the single-items view own their groups.
    for (TGroupList* list : {SingleGroups.get(), HiddenSingleGroups.get()})
        if (list != nullptr)
            for (TGroupItems* group : *list)
                delete group;
}

std::int32_t TScanDrawGrid::KindOf(const TGroupItems* group)
{
    return group != nullptr && group->Pool != nullptr ? std::clamp(group->Pool->mediaKind, 0, 3) : 0;
}

int TScanDrawGrid::GroupRowHeight(std::int32_t kind) const
{
    return kCellSizeTable[std::clamp(ZoomLevel, 0, 4)].height[std::clamp(kind, 0, 3)];
}

void TScanDrawGrid::SetColumnWidth(int col, bool growOnly)
{
    if (col < 1 || col >= ColCount())
        return;
    // Identical by content: the files' width, else the media one.
    const bool byContent = Scan != nullptr && Scan->Criteria.Mode == 0 && Scan->Criteria.bSameContent;
    const int width = kCellSizeTable[std::clamp(ZoomLevel, 0, 4)].width[byContent ? 0 : 1];
    if (!growOnly || ColWidth(col) < width)
        SetColWidth(col, width);
}

// --- Groups in -------------------------------------------------------------------------

void TScanDrawGrid::AddResultGroups(const sNewGroups& groups)
{
    const std::size_t first = Groups->size();
    if (mainWindow_ != nullptr && mainWindow_->ShowHintChecked() && Groups->empty())
        PostMessageDelayed(mainWindow_->Handle(), WM_ShowTip, 1, 0, 2000);
    // The search has counted and ordered the record; the grid lists what it
    // placed.
    int widest = 0;
    for (TGroupItems* group : groups.placed) {
        if (group->IsFilteredOut()) {
            HiddenGroups->push_back(group);
        } else {
            if (Scan != nullptr)
                Scan->NumberGroup(*group);
            Groups->push_back(group);
        }
        widest = std::max(widest, group->Count());
    }
    for (const TScanItem* item : groups.updatedItems) {
        const auto* group = item->display ? static_cast<const TGroupItems*>(item->display->group) : nullptr;
        if (group != nullptr && group->Placed)
            widest = std::max(widest, group->Count());
    }
    if (groups.hasGroups && NextGroupId() != 0)
        AnimationTimer->Stop();
    if (widest + FixedCols() > ColCount()) {
        const int old = ColCount();
        SetColCount(widest + FixedCols());
        for (int col = old; col < ColCount(); ++col)
            SetColumnWidth(col, false);
    }
    SetRowCount(std::max(int(Groups->size()), 1) + FixedRows());
    // Only the new rows take their height.
    const int height = GroupRowHeight(groups.kind);
    for (std::size_t row = first + 1; row <= Groups->size(); ++row)
        SetRowHeight(int(row), height);
    InvalidateGrid();
}

void TScanDrawGrid::InsertGroups(const TGroupList& groups)
{
    // Each row keeps the height of the group that stood there.
    std::vector<int> heights;
    heights.reserve(Groups->size());
    for (std::size_t i = 0; i < Groups->size(); ++i)
        heights.push_back(RowHeight(int(i) + FixedRows()));
    for (TGroupItems* group : groups) {
        if (Scan != nullptr)
            Scan->NumberGroup(*group);
        Groups->insert(Groups->begin(), group);
        heights.insert(heights.begin(), GroupRowHeight(KindOf(group)));
    }
    UpdateGridSize();
    for (std::size_t i = 0; i < heights.size(); ++i)
        SetRowHeight(int(i) + FixedRows(), heights[i]);
}

void TScanDrawGrid::UpdateGridSize()
{
    DisableRedraw(*this);
    int widest = 0;
    for (const TGroupItems* group : *Groups)
        widest = std::max(widest, group->GetVisibleCount());
    SetRowCount(std::max(int(Groups->size()) + FixedRows(), 2));
    SetColCount(std::max(widest + FixedCols(), 2));
    EnableRedraw(*this);
}

// --- Rows and cells --------------------------------------------------------------------

TGroupItems* TScanDrawGrid::GetGroupOfRow(int row) const
{
    if (row <= 0 || row > int(Groups->size()))
        return nullptr;
    return (*Groups)[std::size_t(row - 1)];
}

TScanItem* TScanDrawGrid::GetItemAt(int col, int row) const
{
    if (col <= 0)
        return nullptr;
    const TGroupItems* group = GetGroupOfRow(row);
    if (group == nullptr || group->Count() < col)
        return nullptr;
    return group->GetVisibleItem(col - 1);
}

void TScanDrawGrid::GetCellOfItem(const TScanItem* item, int& col, int& row) const
{
    col = -1;
    row = -1;
    if (item == nullptr || !item->display)
        return;
    const auto* group = static_cast<const TGroupItems*>(item->display->group);
    const auto found = std::find(Groups->begin(), Groups->end(), group);
    if (found == Groups->end())
        return;
    const bool autoHide = Scan != nullptr && Scan->AutoHideEmptyGroups();
    int counted = 0;
    for (const TScanItem* member : group->items) {
        if (TScanItem::IsHiddenOrGone(member->display.get(), autoHide))
            continue;
        ++counted;
        if (member == item) {
            col = counted;
            row = int(found - Groups->begin()) + 1;
            return;
        }
    }
}

void TScanDrawGrid::GetCellCounts(int& cols, int& rows) const
{
    cols = ColCount() - FixedCols();
    rows = RowCount() - FixedRows();
}

int TScanDrawGrid::GetGroupRowCount() const
{
    if (RowCount() > 2)
        return RowCount() - FixedRows();
    return !Groups->empty() && Groups->front() != nullptr ? 1 : 0;
}

// --- Counts ----------------------------------------------------------------------------

std::int32_t TScanDrawGrid::GroupCount() const
{
    return Scan != nullptr ? Scan->Counts().GroupCount : 0;
}

std::int32_t TScanDrawGrid::ItemCount() const
{
    return Scan != nullptr ? Scan->Counts().ItemCount : 0;
}

std::uint64_t TScanDrawGrid::TotalVolume() const
{
    return Scan != nullptr ? Scan->Counts().TotalVolume : 0;
}

std::uint64_t TScanDrawGrid::MasterVolume() const
{
    return Scan != nullptr ? Scan->Counts().MasterVolume : 0;
}

std::int32_t TScanDrawGrid::NextGroupId() const
{
    return Scan != nullptr ? Scan->Counts().NextGroupId : 0;
}

// --- Jobs and the assistant ------------------------------------------------------------

void TScanDrawGrid::JobReport(std::int32_t jobKind, bool cancelled, const QString& extra,
                              const std::vector<TScanItem*>& jobItems)
{
    if (cancelled)
        return;
    // The faults of this job's own files, whatever was selected since.
    const bool faults = std::any_of(jobItems.begin(), jobItems.end(), [](const TScanItem* item) {
        return item != nullptr && item->display && item->display->fileState == 1;
    });
    QString text;
    int kind = eMsgDlgKind::Information;
    if (faults) {
        text = GetLangText(11494) + u' ' + GetLangText(11496) + QStringLiteral("\r\n") + GetLangText(11497);
        kind = eMsgDlgKind::Warning;
    } else if (jobKind == eJobKind::DeleteFiles) {
        return;
    } else {
        text = GetLangText(11495);
    }
    if (!extra.isEmpty())
        text += QStringLiteral("\r\n\r\n") + extra;
    ShowMsgDlg(text, kind);
}

void TScanDrawGrid::ShowJobRunning()
{
    if (auto* page = dynamic_cast<TScanPageView*>(Scan != nullptr ? Scan->Page() : nullptr))
        page->ShowJobRunning(true);
}

void TScanDrawGrid::DetachSelectItemsForm()
{
    SelectItemsForm = nullptr;
}

void TScanDrawGrid::HideSelectItemsForm()
{
    // The selection assistant comes later; there is none to hide.
}

void TScanDrawGrid::ShowSelectItemsForm() {}

// --- The page's view -------------------------------------------------------------------

void TScanDrawGrid::StartAnimation()
{
    AnimationTimer->Start();
}

void TScanDrawGrid::StopAnimation()
{
    AnimationTimer->Stop();
}

void TScanDrawGrid::UpdateSelectionInfo(bool) {}

void TScanDrawGrid::FilterGroupsByKind(bool, std::int32_t) {}

void TScanDrawGrid::HideCompletedGroups(bool) {}

// --- Messages --------------------------------------------------------------------------

void TScanDrawGrid::EqualColWidths(int col)
{
    if (col < 0 || col >= ColCount())
        return;
    DisableRedraw(*this);
    const int width = ColWidth(col);
    for (int c = 1; c < ColCount(); ++c)
        if (c != col)
            SetColWidth(c, width);
    EnableRedraw(*this);
}

void TScanDrawGrid::LeftButtonReleased(QMouseEvent&)
{
    SavedColWidths.clear();
    for (int c = 1; c < ColCount(); ++c)
        SavedColWidths.push_back(ColWidth(c));
}

void TScanDrawGrid::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message == nullptr) {
        TDrawGrid::customEvent(event);
        return;
    }
    switch (message->Msg()) {
    case WM_GridThumbnailReady:
    case WM_GridInfoReady:
        InvalidateGrid();
        break;
    case WM_GridThumbnailsDone:
        // The visible cells' thumbnails come with the cell thumbnails.
        break;
    case WM_GridExifReady:
        // The properties grid comes with the result page.
        break;
    case WM_GridSetFocus:
        // Focusing fails quietly on a hidden or disabled grid.
        try {
            setFocus();
        } catch (...) {
        }
        break;
    case WM_GridEqualColWidths:
        EqualColWidths(int(message->WParam()));
        break;
    case WM_GridSearchingTick:
        // The searching animation is the first data cell's.
        InvalidateCell(1, 1);
        break;
    default:
        TDrawGrid::customEvent(event);
        break;
    }
}
