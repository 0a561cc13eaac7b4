#include "scan/GroupItems.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>

#include "lib/LibGenPaths.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

sHighlightTolerances gHighlightTolerances;

namespace {

constexpr std::int16_t kNone = 0x7FFF;

bool WithinTolerance(double a, double b, std::int32_t tolerance)
{
    return double(tolerance) >= PercentDifference(a, b);
}

bool IsPresent(const TScanItem* item)
{
    return item->display == nullptr || item->display->fileState < 2;
}

bool IsSelected(const TScanItem* item)
{
    return item->display != nullptr && item->display->selected != 0;
}

std::int16_t Highlight(const TScanItem* item)
{
    return item->display != nullptr ? item->display->highlightSubgroup : kNone;
}

// Subgroup numbers run from 0 and start again at a multiple of the twelve
// colours before they could reach the number that means none.
constexpr std::int16_t kSubgroupCycle = 12 * (kNone / 12);

std::int16_t NextSubgroup(std::int16_t& count)
{
    const std::int16_t number = count;
    count = std::int16_t((count + 1) % kSubgroupCycle);
    return number;
}

// The name without its extension.
QStringView Stem(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

// The files of one key and the subgroup they share (-1 until numbered).
struct sSubgroupClass
{
    std::int32_t files = 0;
    std::int32_t number = -1;
};

struct sViewHash
{
    std::size_t operator()(QStringView text) const { return qHash(text); }
};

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
    : Kind(kind)
    , Pool(pool)
{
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

bool TGroupItems::AllItemsGone() const
{
    return std::all_of(items.begin(), items.end(), [](const TScanItem* item) {
        const sItemDisplay* d = item->display.get();
        return d != nullptr && (d->hidden != 0 || d->fileState == 3 || d->fileState == 4);
    });
}

bool TGroupItems::AutoHide() const
{
    return Pool != nullptr && Pool->scan != nullptr && Pool->scan->AutoHideEmptyGroups();
}

bool TGroupItems::IsHidden() const
{
    if (Hidden)
        return true;
    return AutoHide() && AllItemsGone();
}

bool TGroupItems::IsVisible(const TScanItem* item) const
{
    return !TScanItem::IsHiddenOrGone(item->display.get(), AutoHide());
}

bool TGroupItems::BelongTogether(std::int32_t criterion, const TScanItem* a, const TScanItem* b) const
{
    const std::int32_t kind = Pool != nullptr ? Pool->mediaKind : 0;
    const bool timed = kind == 2 || kind == 3;
    switch (criterion) {
    case 1:
        return a->folder.View() == b->folder.View();
    case 2:
        return Stem(a->name.View()) == Stem(b->name.View());
    case 3:
        return a->criteriaDate == b->criteriaDate;
    case 4:
        return a->size == b->size;
    case 5:
        return a->GetExtension() == b->GetExtension();
    case 6:
        return a->name.View() == b->name.View();
    case 8: {
        if (kind != 1 && kind != 2)
            return false;
        const sItemFacts& fa = a->Facts();
        const sItemFacts& fb = b->Facts();
        const double pa = double(fa.width) * fa.height, pb = double(fb.width) * fb.height;
        return pa != 0 && WithinTolerance(pa, pb, gHighlightTolerances.SameDimension100);
    }
    case 9:
        return timed && a->Facts().duration != 0
               && WithinTolerance(double(a->Facts().duration), double(b->Facts().duration),
                                  gHighlightTolerances.SameDuration100);
    case 10:
        return timed && a->Facts().codec == b->Facts().codec;
    case 11:
        return timed && WithinTolerance(a->Facts().rate, b->Facts().rate, gHighlightTolerances.SameRate100);
    case 12:
        return timed && WithinTolerance(a->Facts().bitrate, b->Facts().bitrate, gHighlightTolerances.SameBitrate100);
    default:
        return false;
    }
}

void TGroupItems::HighlightSubgroups(std::int32_t criterion, std::int16_t value)
{
    if (!(criterion == 13 && HighlightType == 13)) {
        HighlightType = 0;
        HighlightCount = 0;
        if (IsEqualityCriterion(criterion)) {
            // Clears the marks as it goes.
            HighlightType = criterion;
            NumberEqualSubgroups(criterion);
            return;
        }
        for (TScanItem* item : items)
            if (item->display)
                item->display->highlightSubgroup = kNone;
        HighlightType = criterion;
        if (criterion <= 0 || criterion > 13)
            return;
        if (criterion == 7) {
            for (TScanItem* item : items)
                if (item->display && IsVisible(item))
                    item->display->highlightSubgroup = item->display->identicalSubgroup;
            return;
        }
        if (criterion != 13) {
            // The tolerances do not make classes: each file is compared with
            // every later one.
            for (std::size_t i = 0; i < items.size(); ++i) {
                TScanItem* a = items[i];
                if (!a->display || !IsVisible(a) || a->display->highlightSubgroup != kNone)
                    continue;
                for (std::size_t j = i + 1; j < items.size(); ++j) {
                    TScanItem* b = items[j];
                    if (!b->display || !IsVisible(b) || !BelongTogether(criterion, a, b))
                        continue;
                    if (a->display->highlightSubgroup == kNone)
                        a->display->highlightSubgroup = NextSubgroup(HighlightCount);
                    b->display->highlightSubgroup = a->display->highlightSubgroup;
                }
            }
            return;
        }
    }
    for (TScanItem* item : items)
        if (item->display && IsVisible(item) && IsSelected(item))
            item->display->highlightSubgroup = value;
}

bool TGroupItems::IsEqualityCriterion(std::int32_t criterion)
{
    return (criterion >= 1 && criterion <= 6) || criterion == 10;
}

void TGroupItems::NumberEqualSubgroups(std::int32_t criterion)
{
    // Every mark goes; the visible files in order, each with its key; the
    // files of one key share a subgroup, when there are two at least,
    // numbered in the order of their first file. One look-up per file.
    const bool autoHide = AutoHide();
    std::vector<TScanItem*> visible;
    visible.reserve(items.size());
    for (TScanItem* item : items) {
        sItemDisplay* display = item->display.get();
        if (display == nullptr)
            continue;
        display->highlightSubgroup = kNone;
        if (!TScanItem::IsHiddenOrGone(display, autoHide))
            visible.push_back(item);
    }
    const std::int32_t kind = Pool != nullptr ? Pool->mediaKind : 0;
    if (criterion == 10 && kind != 2 && kind != 3)
        return;
    std::vector<sSubgroupClass*> classOf(visible.size());
    const auto number = [&](auto& classes, auto keyOf) {
        classes.reserve(visible.size());
        for (std::size_t i = 0; i < visible.size(); ++i) {
            classOf[i] = &classes[keyOf(visible[i])];
            ++classOf[i]->files;
        }
        for (std::size_t i = 0; i < visible.size(); ++i) {
            sSubgroupClass& entry = *classOf[i];
            if (entry.files < 2)
                continue;
            if (entry.number < 0)
                entry.number = NextSubgroup(HighlightCount);
            visible[i]->display->highlightSubgroup = std::int16_t(entry.number);
        }
    };
    switch (criterion) {
    case 1:
    case 2:
    case 6: {
        std::unordered_map<QStringView, sSubgroupClass, sViewHash> classes;
        number(classes, [criterion](const TScanItem* item) {
            return criterion == 1 ? item->folder.View()
                                  : criterion == 2 ? Stem(item->name.View()) : item->name.View();
        });
        break;
    }
    case 5: {
        std::unordered_map<QString, sSubgroupClass, sViewHash> classes;
        number(classes, [](const TScanItem* item) { return item->GetExtension(); });
        break;
    }
    default: {
        std::unordered_map<std::int64_t, sSubgroupClass> classes;
        number(classes, [criterion](const TScanItem* item) -> std::int64_t {
            if (criterion == 3)
                return item->criteriaDate;
            if (criterion == 4)
                return std::int64_t(item->size);
            return item->Facts().codec;
        });
        break;
    }
    }
}

void TGroupItems::SortBySubgroup()
{
    if (HighlightType == 0 || items.empty()
        || std::none_of(items.begin(), items.end(), [](const TScanItem* i) { return Highlight(i) != kNone; }))
        return;
    TScanItem* master = items[0];
    std::stable_sort(items.begin(), items.end(), [](const TScanItem* a, const TScanItem* b) {
        const int d = int(Highlight(a)) - int(Highlight(b));
        return d != 0 ? d < 0 : a->sequence < b->sequence;
    });
    const int at = int(std::find(items.begin(), items.end(), master) - items.begin());
    int first = at, last = at;
    const std::int16_t sub = Highlight(master);
    if (sub != kNone) {
        while (first > 0 && Highlight(items[std::size_t(first - 1)]) == sub)
            --first;
        while (last + 1 < Count() && Highlight(items[std::size_t(last + 1)]) == sub)
            ++last;
    }
    MoveBlock(first, last, 0);
    if (items[0] != master)
        SetMaster(master);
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

int TGroupItems::UnhideItems()
{
    int count = 0;
    for (TScanItem* item : items)
        if (item->display && item->display->hidden != 0) {
            item->display->hidden = 0;
            ++count;
        }
    return count;
}

int TGroupItems::HideSelectedItems()
{
    int count = 0;
    for (TScanItem* item : items)
        if (IsSelected(item) && item->display->hidden == 0) {
            item->display->hidden = 1;
            ++count;
        }
    return count;
}

int TGroupItems::NextSelectedIndex(int index) const
{
    if (index < 0)
        return -1;
    for (int i = index; i < Count(); ++i)
        if (IsSelected(items[std::size_t(i)]))
            return i;
    return -1;
}

int TGroupItems::PrevSelectedIndex(int index) const
{
    if (index == std::numeric_limits<std::int32_t>::max())
        index = Count() - 1;
    if (index < 0 || index >= Count())
        return -1;
    for (int i = index; i >= 0; --i)
        if (IsSelected(items[std::size_t(i)]))
            return i;
    return -1;
}

void TGroupItems::GetSelectedItems(std::vector<TScanItem*>& list) const
{
    for (TScanItem* item : items)
        if (IsSelected(item))
            list.push_back(item);
}

int TGroupItems::NextVisibleIndex(int n, bool present) const
{
    int start = 0;
    int seen = 0;
    for (int i = 0; i < Count(); ++i)
        if (IsVisible(items[std::size_t(i)]) && seen++ == n) {
            start = i + 1;
            break;
        }
    for (int i = start; i < Count(); ++i) {
        const TScanItem* item = items[std::size_t(i)];
        if (IsVisible(item) && (!present || IsPresent(item)))
            return i;
    }
    return -1;
}

TScanItem* TGroupItems::GetVisibleItem(int n) const
{
    if (n < 0 || n >= Count())
        return nullptr;
    // The search's setting once, not for each item passed.
    const bool autoHide = AutoHide();
    for (TScanItem* item : items)
        if (!TScanItem::IsHiddenOrGone(item->display.get(), autoHide) && n-- == 0)
            return item;
    return nullptr;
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

sGroupStats TGroupItems::GetStats() const
{
    sGroupStats s;
    s.Items = Count();
    for (const TScanItem* item : items) {
        if (!IsVisible(item))
            continue;
        ++s.Visible;
        const bool present = IsPresent(item);
        if (present) {
            ++s.PresentVisible;
            s.PresentVolume += item->size;
        }
        if (IsSelected(item)) {
            ++s.Selected;
            if (present)
                ++s.SelectedPresent;
        }
    }
    s.DuplicateVolume = s.PresentVolume;
    if (!items.empty() && IsPresent(items[0]))
        s.DuplicateVolume -= items[0]->size;
    return s;
}

int TGroupItems::GetVisibleCount() const
{
    // The search's setting once, not for each item.
    const bool autoHide = AutoHide();
    return int(std::count_if(items.begin(), items.end(), [autoHide](const TScanItem* i) {
        return !TScanItem::IsHiddenOrGone(i->display.get(), autoHide);
    }));
}

int TGroupItems::GetSelectedCount(bool present) const
{
    const sGroupStats s = GetStats();
    return present ? s.SelectedPresent : s.Selected;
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

bool TGroupItems::MasterDeleted() const
{
    const TScanItem* first = GetVisibleItem(0);
    return first != nullptr && first->display && first->display->fileState == 3 && GetStats().PresentVisible > 0;
}

bool TGroupItems::ReplaceDeletedMaster()
{
    const TScanItem* first = GetVisibleItem(0);
    if (first == nullptr || !first->display || first->display->fileState != 3)
        return false;
    const int j = NextVisibleIndex(0, true);
    if (j == -1)
        return false;
    std::swap(items[0], items[std::size_t(j)]);
    return true;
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
        return c != 0 ? c < 0 : a->sequence < b->sequence;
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
