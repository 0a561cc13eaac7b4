#include "scan/GroupItems.h"

#include <algorithm>
#include <exception>

#include "lib/LibGenPaths.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

constexpr std::int16_t kNone = 0x7FFF;

// Subgroup numbers run from 0 and start again at a multiple of the twelve
// colours before they could reach the number that means none.
constexpr std::int16_t kSubgroupCycle = 12 * (kNone / 12);

std::int16_t NextSubgroup(std::int16_t& count)
{
    const std::int16_t number = count;
    count = std::int16_t((count + 1) % kSubgroupCycle);
    return number;
}

} // namespace

double PercentDifference(double a, double b)
{
    if (a == b)
        return 0.0;
    const double larger = std::max(a, b);
    const double smaller = std::min(a, b);
    return 100.0 * (1.0 - smaller / larger);
}

TGroupItems::TGroupItems(TPoolContext* pool, std::int32_t kind, TScanItem* second, TScanItem* first)
    : Pool(pool)
    , Kind(std::int8_t(kind))
{
    items.reserve(second != nullptr ? 2 : 1);
    AddItem(first);
    if (second != nullptr)
        AddItem(second);
}

bool TGroupItems::Append(TScanItem* item, std::unique_ptr<sItemDisplay> made)
{
    TotalSize += item->size;
    sItemDisplay* display = nullptr;
    if (made != nullptr) {
        item->display = std::move(made);
        display = item->display.get();
    } else {
        display = item->CreateDisplay(Kind == 0);
    }
    display->group = this;
    // Most groups hold two or three files: a small group's list grows one
    // entry at a time, so that a group of three keeps no room for a fourth.
    if (items.size() == items.capacity() && items.size() < 4)
        items.reserve(items.size() + 1);
    items.push_back(item);
    return Kind == 0 && Pool != nullptr && Pool->sameContentSubgroups && Pool->comparers.IsSameContent;
}

void TGroupItems::ShareSubgroup(TScanItem* item, TScanItem* member)
{
    if (member->display->identicalSubgroup == kNone)
        member->display->identicalSubgroup = NextSubgroup(IdenticalCount);
    item->display->identicalSubgroup = member->display->identicalSubgroup;
}

void TGroupItems::AddItem(TScanItem* item)
{
    if (item == nullptr)
        return;
    try {
        if (!Append(item))
            return;
        for (TScanItem* m : items) {
            if (m == item)
                continue;
            if (!Pool->comparers.IsSameContent(item, m, item->display->comparePercent))
                continue;
            ShareSubgroup(item, m);
            break;
        }
    } catch (const ExceptionEx&) {
        throw;
    } catch (const std::exception& e) {
        throw ExceptionEx::FromException(QStringLiteral("ScanGroupItems"), __LINE__, QStringLiteral("AddItem"), e,
                                         eLogLevel::Error, QString(), -1);
    }
}

void TGroupItems::AddItemSharing(TScanItem* item, TScanItem* sameContent, std::unique_ptr<sItemDisplay> display)
{
    if (item == nullptr)
        return;
    try {
        // A member taken out of the group meanwhile shares nothing any more.
        if (Append(item, std::move(display)) && sameContent != nullptr && sameContent != item && sameContent->display != nullptr
            && sameContent->display->group == this)
            ShareSubgroup(item, sameContent);
    } catch (const ExceptionEx&) {
        throw;
    } catch (const std::exception& e) {
        throw ExceptionEx::FromException(QStringLiteral("ScanGroupItems"), __LINE__, QStringLiteral("AddItem"), e,
                                         eLogLevel::Error, QString(), -1);
    }
}

std::uint64_t TGroupItems::GetGroupKey() const
{
    std::uint64_t key = 0;
    for (const TScanItem* item : items)
        key ^= item->GetKey64();
    return key;
}

bool TGroupItems::AutoHide() const
{
    return Pool != nullptr && Pool->scan != nullptr && Pool->scan->AutoHideEmptyGroups();
}

TScanItem* TGroupItems::SetMaster(TScanItem* item)
{
    const auto it = std::find(items.begin(), items.end(), item);
    if (items.empty() || it == items.end())
        return items.empty() ? nullptr : items[0];
    TScanItem* previous = items[0];
    std::iter_swap(items.begin(), it);
    return previous;
}

bool TGroupItems::HasItemInFolder(const QString& folder, bool exact) const
{
    for (const TScanItem* item : items) {
        const int nesting = ComparePathNesting(item->folder.ToString(), folder);
        if (nesting == 3 || (!exact && nesting == 1))
            return true;
    }
    return false;
}

bool TGroupItems::MixesFolderSets() const
{
    for (const TScanItem* item : items)
        if (item->folderSet != items[0]->folderSet)
            return true;
    return false;
}

std::int64_t TGroupItems::ReverseOrder()
{
    if (items.empty())
        return 0;
    const std::int64_t before = std::int64_t(items[0]->size);
    std::reverse(items.begin(), items.end());
    return std::int64_t(items[0]->size) - before;
}

int TGroupItems::MoveItem(int current, int newIndex)
{
    if (current == newIndex || current < 0 || newIndex < 0 || current >= Count() || newIndex >= Count())
        return 1;
    TScanItem* item = items[std::size_t(current)];
    items.erase(items.begin() + current);
    items.insert(items.begin() + newIndex, item);
    return 0;
}

std::int64_t TGroupItems::SortItems(std::int32_t itemOrder,
                                    std::int64_t (*compareByOrder)(const TScanItem*, const TScanItem*,
                                                                   std::int32_t))
{
    if (itemOrder == 0 || items.empty() || compareByOrder == nullptr)
        return 0;
    const std::int64_t before = std::int64_t(items[0]->size);
    std::sort(items.begin(), items.end(), [&](const TScanItem* a, const TScanItem* b) {
        const std::int64_t c = compareByOrder(a, b, itemOrder);
        return c != 0 ? c < 0 : TScanItem::MadeBefore(a, b);
    });
    return std::int64_t(items[0]->size) - before;
}

void TGroupItems::MoveBlock(int first, int last, int destination)
{
    if (first < 0 || last < first || last >= Count() || destination < 0 || destination == first)
        return;
    std::vector<TScanItem*> block(items.begin() + first, items.begin() + last + 1);
    items.erase(items.begin() + first, items.begin() + last + 1);
    destination = std::min(destination, Count());
    items.insert(items.begin() + destination, block.begin(), block.end());
}

// --- New groups ---------------------------------------------------------------------

void sNewGroups::Init(std::int8_t newKind)
{
    Free();
    kind = newKind;
}

void sNewGroups::AddGroup(TGroupItems* group)
{
    groups.push_back(group);
    hasGroups = true;
}

void sNewGroups::AddUpdatedItem(TScanItem* item)
{
    const void* group = item->display ? item->display->group : nullptr;
    if (group != nullptr && std::find(groups.begin(), groups.end(), group) != groups.end())
        return;
    updatedItems.push_back(item);
    hasUpdated = true;
}

void sNewGroups::Free()
{
    groups.clear();
    updatedItems.clear();
    placed.clear();
    hasGroups = hasUpdated = false;
}
