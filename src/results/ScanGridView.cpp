// How the results grid follows what its results show: groups that come
// back, leave or move, files hidden, gone or reordered, the view of unique
// files; and the layout the controller asks for: the collapsible group
// column and the thumbnails asked for again.

#include <algorithm>

#include "widgets/LibGenControls.h"
#include "media/IdCards.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kCollapsedWidth = 10;

} // namespace

// --- Shared steps ----------------------------------------------------------------------------

bool TScanDrawGrid::AutoHideEmptyGroups() const
{
    return scan_ != nullptr && scan_->AutoHideEmptyGroups();
}

void TScanDrawGrid::ReLayoutGroups()
{
    UpdateGridSize();
    ResetRowHeights();
    DisableRedraw(*this);
    for (int col = 1; col < ColCount(); ++col)
        SetColumnWidth(col, false);
    EnableRedraw(*this);
}

// --- What the results tell -------------------------------------------------------------------

void TScanDrawGrid::GroupsCameBack()
{
    ReLayoutGroups();
    rowsLaidOut_ = true;
}

void TScanDrawGrid::OnGroupsRemoved()
{
    UpdateGridSize();
}

void TScanDrawGrid::OnGroupsChanged(std::uint32_t what)
{
    // The groups that came back have been told with their changes.
    rowsLaidOut_ = false;
    if ((what & (HiddenFiles | FilesGone)) != 0)
        UpdateGridSize();
    InvalidateGrid();
}

void TScanDrawGrid::OnViewSwitched(bool)
{
    UpdateGridSize();
    ResetRowHeights();
    InvalidateGrid();
}

void TScanDrawGrid::OnGroupsMoved(const std::vector<std::size_t>& from)
{
    // Rows laid out by the groups' final places keep their heights.
    if (rowsLaidOut_) {
        InvalidateGrid();
        return;
    }
    DisableRedraw(*this);
    // Each row keeps the height of its group.
    std::vector<int> heights;
    heights.reserve(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        heights.push_back(RowHeight(int(i) + FixedRows()));
    for (std::size_t i = 0; i < from.size(); ++i) {
        const int row = int(i) + FixedRows();
        if (from[i] < heights.size() && RowHeight(row) != heights[from[i]])
            SetRowHeight(row, heights[from[i]]);
    }
    InvalidateGrid();
    EnableRedraw(*this);
}

// --- The controller's asks --------------------------------------------------------------------

bool TScanDrawGrid::IsGroupColumnCollapsed() const
{
    return ColWidth(0) == kCollapsedWidth;
}

void TScanDrawGrid::SetGroupColumnCollapsed(bool collapsed)
{
    if (collapsed)
        SetColWidth(0, kCollapsedWidth);
    else
        SetColumnWidth(0, false);
}

void TScanDrawGrid::ForgetThumbnails()
{
    const bool autoHide = AutoHideEmptyGroups();
    for (TGroupItems* group : results_.Groups())
        for (TScanItem* item : group->items) {
            if (item->display == nullptr || results_.States().IsHiddenOrGone(item, autoHide))
                continue;
            // The thumbnail is asked for again as the cell is painted.
            HoldThumbnail(item, QImage());
            sItemCache& state = CacheOf(item);
            state.thumbState = item->Card() != nullptr && item->Card()->CodecThumb == ccNoThumbnail ? 3 : 0;
            state.thumbAttempts = 0;
            state.retryTick = 0;
            if (item->Facts().winThumbFailed != 0)
                item->SetWinThumbnailFailed(0);
        }
}
