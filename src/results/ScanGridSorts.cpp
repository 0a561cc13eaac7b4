// The results grid's orders: the Order menu's entries and marks, and the
// sorts, handlers and setters that apply the orders of ScanGridOrder.h to
// the results and lay the rows out again.

#include <algorithm>
#include <iterator>

#include <QAction>

#include "widgets/LibGenControls.h"
#include "results/ScanGrid.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridOrder.h"
#include "results/ScanPageView.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"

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

std::int32_t Magnitude(std::int32_t order)
{
    return order < 0 ? -order : order;
}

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
    if (Scan != nullptr && Scan->IsFinished(true)) {
        groupOrderMark_ = entry;
    } else if (entry != nullptr && entry != groupOrderMark_) {
        entry->setChecked(false);
    }
    if (groupOrderMark_ != nullptr)
        groupOrderMark_->setChecked(true);
}

void TScanDrawGrid::SortGroups()
{
    if (Scan == nullptr || !TGroupOrder(Scan->GroupOrder()).Valid())
        return;
    DisableRedraw(*this);
    // Each row keeps the height of its group.
    std::vector<int> heights;
    heights.reserve(Groups->size());
    for (std::size_t i = 0; i < Groups->size(); ++i)
        heights.push_back(RowHeight(int(i) + FixedRows()));
    const std::vector<std::size_t> moved = Results.SortGroups();
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const int row = int(i) + FixedRows();
        if (RowHeight(row) != heights[moved[i]])
            SetRowHeight(row, heights[moved[i]]);
    }
    InvalidateGrid();
    EnableRedraw(*this);
}

void TScanDrawGrid::SortItemsOfGroups()
{
    if (Scan == nullptr || Scan->ItemOrder() == 0)
        return;
    DisableRedraw(*this);
    Results.SortItemsOfGroups();
    InvalidateGrid();
    EnableRedraw(*this);
    if (IScanGridPage* page = GridPage())
        page->RefreshCounters();
}

void TScanDrawGrid::ClearItemOrder()
{
    if (Scan != nullptr)
        Scan->SetItemOrder(0);
    for (std::size_t code = 1; code < std::size(kItemOrderEntries); ++code)
        if (QAction* entry = OrderEntry(kItemOrderEntries[code]))
            entry->setChecked(false);
}

void TScanDrawGrid::ReverseItemsOfGroups()
{
    DisableRedraw(*this);
    ClearItemOrder();
    Results.ReverseItemsOfGroups();
    InvalidateGrid();
    EnableRedraw(*this);
    if (IScanGridPage* page = GridPage())
        page->RefreshCounters();
}

void TScanDrawGrid::ReverseGroupList()
{
    DisableRedraw(*this);
    Results.ReverseGroupList();
    // The rows keep the heights of their groups.
    const int first = FixedRows();
    const int last = first + int(Groups->size()) - 1;
    for (int top = first, bottom = last; top < bottom; ++top, --bottom) {
        const int height = RowHeight(top);
        SetRowHeight(top, RowHeight(bottom));
        SetRowHeight(bottom, height);
    }
    InvalidateGrid();
    EnableRedraw(*this);
}

void TScanDrawGrid::OrderItemsBy(std::int32_t code)
{
    CheckOrderEntry(kItemOrderEntries[code]);
    if (Scan == nullptr)
        return;
    Scan->SetItemOrder(OrderAscending(true) ? code : -code);
    SortItemsOfGroups();
}

void TScanDrawGrid::OrderGroupsBy(std::int32_t code)
{
    PlaceGroupOrderMark(code);
    if (Scan == nullptr)
        return;
    Scan->SetGroupOrder(OrderAscending(false) ? code : -code);
    SortGroups();
}

void TScanDrawGrid::OrderItemsDirection(bool ascending)
{
    CheckOrderEntry(ascending ? "miOrderItemsAscending" : "miOrderItemsDescending");
    if (Scan == nullptr)
        return;
    const std::int32_t code = Magnitude(Scan->ItemOrder());
    Scan->SetItemOrder(ascending ? code : -code);
    SortItemsOfGroups();
}

void TScanDrawGrid::OrderGroupsDirection(bool ascending)
{
    CheckOrderEntry(ascending ? "miOrderGroupsAscending" : "miOrderGroupsDescending");
    if (Scan == nullptr)
        return;
    const std::int32_t code = Magnitude(Scan->GroupOrder());
    Scan->SetGroupOrder(ascending ? code : -code);
    SortGroups();
}

void TScanDrawGrid::OrderBySize()
{
    if (Scan == nullptr || !Scan->IsFinished(true))
        return;
    OrderItemsBy(4);
    OrderGroupsBy(3);
}

void TScanDrawGrid::SetItemOrderAndSort(std::int32_t code, bool ascending)
{
    if (Scan == nullptr)
        return;
    Scan->SetItemOrder(ascending ? code : -code);
    SortItemsOfGroups();
}

void TScanDrawGrid::OrderItemsByPathAndFilename(bool ascending)
{
    SetItemOrderAndSort(1, ascending);
}

void TScanDrawGrid::OrderItemsByFilename(bool ascending)
{
    CheckOrderEntry("miOrderItemsByName");
    SetItemOrderAndSort(2, ascending);
}

void TScanDrawGrid::OrderItemsByFileDate(bool ascending)
{
    SetItemOrderAndSort(3, ascending);
}

void TScanDrawGrid::OrderItemsByFileSize(bool ascending)
{
    SetItemOrderAndSort(4, ascending);
}

void TScanDrawGrid::OrderItemsByExtension(bool ascending)
{
    SetItemOrderAndSort(5, ascending);
}

void TScanDrawGrid::OrderItemsByQuality(bool ascending)
{
    SetItemOrderAndSort(6, ascending);
}

void TScanDrawGrid::OrderItemsByDimensions(bool ascending)
{
    SetItemOrderAndSort(7, ascending);
}

void TScanDrawGrid::OrderItemsByBitrate(bool ascending)
{
    SetItemOrderAndSort(8, ascending);
}

void TScanDrawGrid::OrderItemsByFrameRate(bool ascending)
{
    SetItemOrderAndSort(9, ascending);
}

void TScanDrawGrid::OrderItemsByDuration(bool ascending)
{
    SetItemOrderAndSort(10, ascending);
}
