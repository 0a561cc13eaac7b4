// The results grid's orders: the Order menu's entries and marks, and the
// handlers that set the orders of ScanGridOrder.h for the results to apply.

#include <algorithm>
#include <iterator>

#include <QAction>

#include "results/ScanGridController.h"
#include "results/ScanResults.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridOrder.h"
#include "scan/GroupItems.h"

// --- The controller ------------------------------------------------------------------------------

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

QAction* TScanGridController::OrderEntry(const char* name) const
{
    return menu_ != nullptr ? menu_->Find(name) : nullptr;
}

bool TScanGridController::OrderAscending(bool items) const
{
    const QAction* entry = OrderEntry(items ? "miOrderItemsAscending" : "miOrderGroupsAscending");
    return entry != nullptr && entry->isChecked();
}

void TScanGridController::CheckOrderEntry(const char* name)
{
    if (QAction* entry = OrderEntry(name))
        entry->setChecked(true);
}

void TScanGridController::PlaceGroupOrderMark(std::int32_t code)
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

void TScanGridController::ClearItemOrder()
{
    results_.SetItemOrder(0);
    for (std::size_t code = 1; code < std::size(kItemOrderEntries); ++code)
        if (QAction* entry = OrderEntry(kItemOrderEntries[code]))
            entry->setChecked(false);
}

void TScanGridController::OrderItemsBy(std::int32_t code)
{
    CheckOrderEntry(kItemOrderEntries[code]);
    results_.SetItemOrderAndSort(code, OrderAscending(true));
}

void TScanGridController::OrderGroupsBy(std::int32_t code)
{
    PlaceGroupOrderMark(code);
    results_.SetGroupOrderAndSort(code, OrderAscending(false));
}

void TScanGridController::OrderItemsDirection(bool ascending)
{
    CheckOrderEntry(ascending ? "miOrderItemsAscending" : "miOrderItemsDescending");
    results_.SetItemOrderDirection(ascending);
}

void TScanGridController::OrderGroupsDirection(bool ascending)
{
    CheckOrderEntry(ascending ? "miOrderGroupsAscending" : "miOrderGroupsDescending");
    results_.SetGroupOrderDirection(ascending);
}

void TScanGridController::OrderBySize()
{
    if (!results_.IsSearchSettled())
        return;
    OrderItemsBy(4);
    OrderGroupsBy(3);
}

void TScanGridController::MarkItemOrder()
{
    if (results_.ItemOrderCode() == 2 || results_.ItemOrderCode() == -2)
        CheckOrderEntry("miOrderItemsByName");
}
