// The results grid's orders: the Order menu's entries and marks, the
// handlers that set the orders of ScanGridOrder.h for the results to apply,
// and the rows' heights that follow their groups when the results move them.

#include <algorithm>
#include <iterator>

#include <QAction>

#include "widgets/LibGenControls.h"
#include "results/ScanGrid.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridOrder.h"
#include "results/ScanPageView.h"
#include "scan/GroupItems.h"

// --- The grid ------------------------------------------------------------------------------

namespace {

// The entries of Order > Duplicates and Order > Groups by code.
const char* const kItemOrderEntries[] = {
    nullptr,
    "miOrderItemsByPathName",
    "miOrderItemsByName",
    "miOrderItemsByDate",
    "miOrderItemsBySize",
    "miOrderItemsByExt",
    "miOrderItemsByQuality",
    "miOrderItemsByDimensions",
    "miOrderItemsByBitrate",
    "miOrderItemsByRate",
    "miOrderItemsByDuration",
    "miOrderItemsByMetaDate",
    "miOrderItemsByTitle",
    "miOrderItemsByAlbum",
    "miOrderItemsByArtist",
    "miOrderItemsByGenre",
    "miOrderItemsByYear",
    "miOrderItemsByDevice",
};
const char* const kGroupOrderEntries[] = {
    nullptr,
    "miOrderGroupsByCount",
    "miOrderGroupsByVolume",
    "miOrderGroupsByMasterSize",
    "miOrderGroupsByMediaType",
    "miOrderGroupsByMasterName",
    "miOrderGroupsByDimensions",
    "miOrderGroupsByMetaDate",
    "miOrderGroupsByTitle",
    "miOrderGroupsByAlbum",
    "miOrderGroupsByArtist",
    "miOrderGroupsByGenre",
    "miOrderGroupsByYear",
    "miOrderGroupsByDevice",
};

} // namespace

QAction* TScanDrawGrid::OrderEntry(const char* name) const
{
    return Menu != nullptr ? Menu->Find(name) : nullptr;
}

bool TScanDrawGrid::OrderAscending(bool items) const
{
    const QAction* entry = OrderEntry(items ? "miOrderItemsAscending" : "miOrderGroupsAscending");
    return entry != nullptr && entry->isChecked();
}

void TScanDrawGrid::CheckOrderEntry(const char* name)
{
    if (QAction* entry = OrderEntry(name))
        entry->setChecked(true);
}

void TScanDrawGrid::PlaceGroupOrderMark(std::int32_t code)
{
    // The user's click has checked the entry already; while the search or a
    // job runs the mark goes back where the last finished choice put it.
    QAction* entry = OrderEntry(kGroupOrderEntries[code]);
    if (results_.IsSearchSettled()) {
        groupOrderMark_ = entry;
    } else if (entry != nullptr && entry != groupOrderMark_) {
        entry->setChecked(false);
    }
    if (groupOrderMark_ != nullptr)
        groupOrderMark_->setChecked(true);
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

void TScanDrawGrid::ClearItemOrder()
{
    results_.SetItemOrder(0);
    for (std::size_t code = 1; code < std::size(kItemOrderEntries); ++code)
        if (QAction* entry = OrderEntry(kItemOrderEntries[code]))
            entry->setChecked(false);
}

void TScanDrawGrid::OrderItemsBy(std::int32_t code)
{
    CheckOrderEntry(kItemOrderEntries[code]);
    results_.SetItemOrderAndSort(code, OrderAscending(true));
}

void TScanDrawGrid::OrderGroupsBy(std::int32_t code)
{
    PlaceGroupOrderMark(code);
    results_.SetGroupOrderAndSort(code, OrderAscending(false));
}

void TScanDrawGrid::OrderItemsDirection(bool ascending)
{
    CheckOrderEntry(ascending ? "miOrderItemsAscending" : "miOrderItemsDescending");
    results_.SetItemOrderDirection(ascending);
}

void TScanDrawGrid::OrderGroupsDirection(bool ascending)
{
    CheckOrderEntry(ascending ? "miOrderGroupsAscending" : "miOrderGroupsDescending");
    results_.SetGroupOrderDirection(ascending);
}

void TScanDrawGrid::OrderBySize()
{
    if (!results_.IsSearchSettled())
        return;
    OrderItemsBy(4);
    OrderGroupsBy(3);
}
