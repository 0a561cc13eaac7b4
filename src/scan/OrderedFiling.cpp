#include "scan/OrderedFiling.h"

#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

std::int32_t TFiledGroups::GroupOf(const TScanItem* item) const
{
    if (const TItemSubHashes* holder = item->SubHashes())
        return holder->filedGroup;
    const auto found = groupOf_.find(item);
    return found != groupOf_.end() ? found->second : -1;
}

void TFiledGroups::SetGroupOf(TScanItem* item, std::int32_t group)
{
    if (TItemSubHashes* holder = item->SubHashes())
        holder->filedGroup = group;
    else
        groupOf_[item] = group;
}

TScanItem* TFiledGroups::SameContent(std::int32_t group, TScanItem* item) const
{
    if (pool_ == nullptr || !pool_->sameContentSubgroups || !pool_->comparers.IsSameContent)
        return nullptr;
    const int percent = item->ComparePercent();
    for (TScanItem* member : members_[std::size_t(group)])
        if (member != item && pool_->comparers.IsSameContent(item, member, percent))
            return member;
    return nullptr;
}

void TFiledGroups::Join(const TScanItem* candidate, TScanItem* item, sFiling& filing)
{
    Add(GroupOf(candidate), item, true, filing);
}

std::int32_t TFiledGroups::Make(TScanItem* first, TScanItem* second, sFiling& filing)
{
    const auto group = std::int32_t(members_.size());
    members_.push_back({first});
    SetGroupOf(first, group);
    sFilingStep step;
    step.kind = sFilingStep::eKind::NewGroup;
    step.group = group;
    step.item = first;
    step.second = second;
    step.sameContent = SameContent(group, second);
    step.display = first->MakeDisplay(true);
    step.secondDisplay = second->MakeDisplay(true);
    step.made = std::make_unique<TGroupItems>(pool_, 0);
    step.made->items.reserve(2);
    members_.back().push_back(second);
    SetGroupOf(second, group);
    filing.steps.push_back(std::move(step));
    return group;
}

void TFiledGroups::Add(std::int32_t group, TScanItem* item, bool updated, sFiling& filing)
{
    if (group < 0 || group >= std::int32_t(members_.size()))
        return;
    sFilingStep step;
    step.kind = sFilingStep::eKind::Add;
    step.updated = updated;
    step.group = group;
    step.item = item;
    step.sameContent = SameContent(group, item);
    step.display = item->MakeDisplay(true);
    members_[std::size_t(group)].push_back(item);
    SetGroupOf(item, group);
    filing.steps.push_back(std::move(step));
}

void TFiledGroups::Clear()
{
    for (const auto& members : members_)
        for (TScanItem* item : members)
            SetGroupOf(item, -1);
    groupOf_ = {};
    members_ = {};
}
