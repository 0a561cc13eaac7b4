// The results grid's menu marks: the entries of Order > Duplicates and
// Order > Groups show the results' orders and their directions, those of
// Highlight subgroups the results' highlight mode; the controller sets them
// again whenever the results tell a change of them. The controller follows
// the end of the results' file jobs here too.

#include <iterator>

#include <QAction>
#include <QActionGroup>

#include "results/ScanGridController.h"
#include "results/ScanGridMenu.h"
#include "results/ScanResults.h"

namespace {

// The entries of Order > Duplicates and Order > Groups by key.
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
// The entries of Highlight subgroups by criterion (1 to 12).
const char* const kHighlightEntries[] = {
    nullptr,           "miHlSamePath",      "miHlSameName",     "miHlSameDate",  "miHlSameSize",
    "miHlSameExt",     "miHlSameNameExt",   "miHlSameContent",  "miHlSameDimension",
    "miHlSameDuration", "miHlSameCodec",    "miHlSameRate",     "miHlSameBitrate",
};

// A check mark set or taken off, inside a radio group too.
void SetChecked(QAction* action, bool checked)
{
    if (action == nullptr || action->isChecked() == checked)
        return;
    QActionGroup* group = action->actionGroup();
    const auto policy = group != nullptr ? group->exclusionPolicy() : QActionGroup::ExclusionPolicy::None;
    if (group != nullptr && !checked)
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    action->setChecked(checked);
    if (group != nullptr)
        group->setExclusionPolicy(policy);
}

// One entry of the table checked (the key), the others not.
template <std::size_t N>
void MarkKey(const TScanGridMenu& menu, const char* const (&entries)[N], std::int32_t key)
{
    for (std::size_t code = 1; code < N; ++code)
        SetChecked(menu.Find(entries[code]), std::int32_t(code) == key);
}

} // namespace

void TScanGridController::ShowMarks()
{
    if (menu_ == nullptr)
        return;
    const std::int32_t item = results_.ItemOrderCode();
    MarkKey(*menu_, kItemOrderEntries, item < 0 ? -item : item);
    SetChecked(menu_->Find("miOrderItemsAscending"), results_.ItemOrderAscending());
    SetChecked(menu_->Find("miOrderItemsDescending"), !results_.ItemOrderAscending());
    const std::int32_t group = results_.GroupOrderCode();
    MarkKey(*menu_, kGroupOrderEntries, group < 0 ? -group : group);
    SetChecked(menu_->Find("miOrderGroupsAscending"), results_.GroupOrderAscending());
    SetChecked(menu_->Find("miOrderGroupsDescending"), !results_.GroupOrderAscending());
    const std::int32_t highlight = results_.HighlightMode();
    MarkKey(*menu_, kHighlightEntries, highlight);
    SetChecked(menu_->Find("miHlSelection"), highlight == 13);
}

void TScanGridController::OrderBySize()
{
    results_.OrderBySize();
}

void TScanGridController::OnGroupsChanged(std::uint32_t what)
{
    if ((what & (Orders | Highlights)) != 0)
        ShowMarks();
}

void TScanGridController::OnJobEnded(TJobTh&, const sJobCompletion&)
{
    if (AskReplaceDeletedMasters(nullptr) > 0)
        view_.Repaint();
}
