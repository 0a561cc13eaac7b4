// The results grid's menu marks: the entries of Order > Duplicates and
// Order > Groups show the results' orders and their directions, those of
// Highlight subgroups the results' highlight mode; the controller sets them
// again whenever the results tell a change of them.

#include <QAction>
#include <QActionGroup>

#include "results/OrderAndHighlightKeys.h"
#include "results/ScanGridController.h"
#include "results/ScanGridMenu.h"
#include "results/ScanResults.h"

namespace {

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

// The entry of the key checked, the table's others not.
template <std::size_t N>
void MarkKey(const TScanGridMenu& menu, const sKeyedEntry (&entries)[N], std::int32_t key)
{
    for (const sKeyedEntry& entry : entries)
        SetChecked(menu.Find(entry.Name), entry.Key == key);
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
    SetChecked(menu_->Find("miHlSelection"), highlight == eHighlight::Selection);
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
