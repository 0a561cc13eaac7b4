// The results of a search: the group lists, the selection and its commands.
// Each command is one walk over the visible files of the shown groups,
// linear in their number: membership is the file's selected flag and
// leaving the list costs O(1) (TSelectedItems).

#include "results/ScanResults.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "lib/BackgroundTasks.h"
#include "lib/LibGenSystemFolders.h"
#include "results/ScanGridOrder.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

// The state of a file without a display state: never selected.
constexpr std::uint8_t kNoState = 0xFF;
// The highlight subgroup of a file in no subgroup.
constexpr std::int16_t kNoSubgroup = 0x7FFF;
constexpr int kColours = 12;
// How many files ahead a walk asks for the items it will read.
constexpr std::size_t kAhead = 4;

// Calls visit(item, state, position, record) for each visible file of the
// group in order: position counts the visible files from 0 (the column less
// one), state is the file state as read once here, record the file's record
// (null while it has none: one look-up a file).
template <class F>
void ForEachShownFile(const TItemStates& states, const TGroupItems& group, F visit)
{
    const bool autoHide = group.AutoHide();
    int position = 0;
    const std::size_t count = group.items.size();
    TScanItem* const* items = group.items.data();
    for (std::size_t i = 0; i < count; ++i) {
        TScanItem* item = items[i];
        // The walk waits on each file's item, then its display record, then
        // its state: ask for the items a few files ahead.
        if (i + kAhead < count)
            __builtin_prefetch(items[i + kAhead]);
        std::uint8_t state = kNoState;
        sItemState* record = nullptr;
        if (item->display != nullptr) {
            record = states.Find(item);
            const sItemState& s = record != nullptr ? *record : states.Read(nullptr);
            state = s.fileState.load();
            if (s.IsHiddenOrGone(autoHide, state))
                continue;
        }
        visit(item, state, position++, record);
    }
}

// The size the item's cache row records, added and taken away with the
// wrap of 64-bit unsigned numbers.
std::uint64_t RowSize(const TScanItem* item)
{
    return std::uint64_t(item->RowSize());
}

// The palette colour a highlight subgroup is painted in.
int ColourOf(std::int16_t subgroup)
{
    return ((subgroup % kColours) + kColours) % kColours;
}

bool HasSelectedFile(const TItemStates& states, const TGroupItems& group)
{
    return std::any_of(group.items.begin(), group.items.end(),
                       [&states](const TScanItem* item) { return states.IsSelected(item); });
}

bool HasSelectedItem(const TItemStates& states, const TGroupItems* group)
{
    return group != nullptr && states.NextSelectedIndex(*group, 0) >= 0;
}

} // namespace

TScanResults::TScanResults(TScan* scan)
    : scan_(scan)
    , groups_(&duplicateGroups_)
    , hiddenGroups_(&hiddenDuplicateGroups_)
{
}

QString TScanResults::Text(std::int32_t id) const
{
    if (services_.text)
        return services_.text(id);
    return scan_ != nullptr ? scan_->Text(id) : QString();
}

TScanResults::~TScanResults()
{
    // A look on the disk under way is stopped; its answer goes with it.
    fileCheck_.reset();
    DetachJob();
    for (IResultsView* view : views_)
        view->followed_ = nullptr;
    // The lists of the single-items view own their groups.
    for (TGroupList* list : {singleGroups_.get(), hiddenSingleGroups_.get()})
        if (list != nullptr)
            for (TGroupItems* group : *list)
                delete group;
}

// --- Views ---------------------------------------------------------------------------------

IResultsView::~IResultsView()
{
    if (followed_ != nullptr)
        followed_->RemoveView(this);
}

void TScanResults::AddView(IResultsView* view)
{
    if (view == nullptr || view->followed_ == this)
        return;
    if (view->followed_ != nullptr)
        view->followed_->RemoveView(view);
    views_.push_back(view);
    view->followed_ = this;
}

void TScanResults::RemoveView(IResultsView* view)
{
    const auto at = std::find(views_.begin(), views_.end(), view);
    if (at == views_.end())
        return;
    views_.erase(at);
    view->followed_ = nullptr;
    std::erase_if(afterTelling_, [view](const auto& step) { return step.first == view; });
}

void TScanResults::AfterTelling(const IResultsView& view, std::function<void()> step)
{
    if (telling_ == 0) {
        step();
        return;
    }
    afterTelling_.emplace_back(&view, std::move(step));
}

void TScanResults::RunAfterTelling()
{
    // A step may tell again: what it leaves for after that runs in turn.
    while (telling_ == 0 && !afterTelling_.empty()) {
        const std::function<void()> step = std::move(afterTelling_.front().second);
        afterTelling_.erase(afterTelling_.begin());
        step();
    }
}

TScanResults::TChange::TChange(TScanResults& results) : results_(results)
{
    ++results_.changeDepth_;
}

TScanResults::TChange::~TChange()
{
    --results_.changeDepth_;
    results_.Deliver();
}

void TScanResults::Commit()
{
    Deliver();
}

void TScanResults::Raise(sEvent event)
{
    if (!views_.empty())
        pending_.push_back(std::move(event));
}

void TScanResults::Deliver()
{
    if (changeDepth_ > 0 || delivering_)
        return;
    if (views_.empty()) {
        pending_.clear();
        pendingChanges_ = 0;
        selectionChanged_ = false;
        return;
    }
    delivering_ = true;
    // What a view's handler raises is told in the next round.
    while (!pending_.empty() || pendingChanges_ != 0 || selectionChanged_) {
        const std::vector<sEvent> events = std::exchange(pending_, {});
        const std::uint32_t changes = std::exchange(pendingChanges_, 0);
        const bool selection = std::exchange(selectionChanged_, false);
        for (const sEvent& event : events)
            TellViews([&event](IResultsView& view) {
                switch (event.kind) {
                case sEvent::eKind::Added: view.OnGroupsAdded(event.added); break;
                case sEvent::eKind::Removed: view.OnGroupsRemoved(); break;
                case sEvent::eKind::Moved: view.OnGroupsMoved(event.from); break;
                case sEvent::eKind::ViewSwitched: view.OnViewSwitched(event.singles); break;
                }
            });
        if (changes != 0)
            TellViews([changes](IResultsView& view) { view.OnGroupsChanged(changes); });
        if (selection)
            TellViews([](IResultsView& view) { view.OnSelectionChanged(); });
    }
    delivering_ = false;
}

// --- Groups in -------------------------------------------------------------------------

void TScanResults::ObserveSearch()
{
    if (scan_ == nullptr)
        return;
    scan_->AddObserver(this);
    scan_->SetResults(this);
}

void TScanResults::OnNewGroups(TScan&, const sNewGroups& groups)
{
    AddResultGroups(groups);
}

void TScanResults::OnFolderGroups(TScan&, const std::vector<TGroupItems*>& groups)
{
    InsertGroups(groups);
}

int TScanResults::AddResultGroups(const sNewGroups& groups)
{
    TChange change(*this);
    const std::size_t first = groups_->size();
    // The search has counted and ordered the record; the results list what
    // it placed.
    int widest = 0;
    sPlaces& places = Places();
    for (TGroupItems* group : groups.placed) {
        group->Place = ++places.last;
        if (IsFilteredOut(*group)) {
            hiddenGroups_->push_back(group);
        } else {
            if (scan_ != nullptr)
                scan_->NumberGroup(*group);
            groups_->push_back(group);
        }
        widest = std::max(widest, group->Count());
    }
    // Groups shown at the end leave the group order behind.
    if (groups_->size() > first)
        places.sortedBy = 0;
    for (const TScanItem* item : groups.updatedItems) {
        const auto* group = item->display ? static_cast<const TGroupItems*>(item->display->group) : nullptr;
        if (group != nullptr && group->Placed)
            widest = std::max(widest, group->Count());
    }
    // Every batch is told, one that showed nothing too: the view follows
    // the search's progress with it.
    Raise({sEvent::eKind::Added, {eGroupsAdded::Batch, first, groups_->size() - first, groups.kind, widest, &groups}, {}});
    return widest;
}

void TScanResults::InsertGroups(const TGroupList& groups)
{
    TChange change(*this);
    sPlaces& places = Places();
    for (TGroupItems* group : groups) {
        if (scan_ != nullptr)
            scan_->NumberGroup(*group);
        group->Place = --places.first;
        groups_->insert(groups_->begin(), group);
    }
    if (!groups.empty()) {
        places.sortedBy = 0;
        Raise({sEvent::eKind::Added, {eGroupsAdded::Inserted, 0, groups.size()}, {}});
    }
}

// --- Selection: building blocks --------------------------------------------------------

void TScanResults::SelectItem(TScanItem* item)
{
    if (selectedItems_.Selectable(item) && selectedItems_.Append(item)) {
        selectedSize_ += RowSize(item);
        MarkSelectionChanged();
    }
}

void TScanResults::UnselectItem(TScanItem* item)
{
    if (selectedItems_.Remove(item)) {
        selectedSize_ -= RowSize(item);
        MarkSelectionChanged();
    }
}

void TScanResults::ClearSelection()
{
    selectedItems_.Clear();
    selectedSize_ = 0;
    MarkSelectionChanged();
    navItem_ = nullptr;
}

// Inlined: the selection commands call it for each of a million files.
[[gnu::always_inline]] inline void TScanResults::SelectFile(TScanItem* item, std::uint8_t state, sItemState* record)
{
    if (state > 1)
        return;
    sItemState& held = record != nullptr ? *record : states_.Give(item);
    if (selectedItems_.Append(held))
        selectedSize_ += RowSize(item);
}

void TScanResults::ToggleFile(TScanItem* item, std::uint8_t state, sItemState* record)
{
    if (record != nullptr && record->selected != 0)
        UnselectItem(item);
    else
        SelectFile(item, state, record);
}

// --- Selection commands ----------------------------------------------------------------

void TScanResults::SelectAll()
{
    TChange change(*this);
    MarkSelectionChanged();
    ClearSelection();
    for (const TGroupItems* group : *groups_)
        if (group != nullptr)
            ForEachShownFile(states_, *group, [this](TScanItem* item, std::uint8_t state, int, sItemState* record) {
                SelectFile(item, state, record);
            });
}

void TScanResults::UnselectAll()
{
    TChange change(*this);
    ClearSelection();
}

void TScanResults::SelectAllExceptMaster()
{
    TChange change(*this);
    MarkSelectionChanged();
    UnselectAll();
    for (const TGroupItems* group : *groups_)
        if (group != nullptr)
            ForEachShownFile(states_, *group, [this](TScanItem* item, std::uint8_t state, int position,
                                                    sItemState* record) {
                if (position > 0)
                    SelectFile(item, state, record);
            });
}

void TScanResults::SelectEntireGroups()
{
    TChange change(*this);
    MarkSelectionChanged();
    for (const TGroupItems* group : *groups_)
        if (group != nullptr && HasSelectedFile(states_, *group))
            ForEachShownFile(states_, *group, [this](TScanItem* item, std::uint8_t state, int, sItemState* record) {
                SelectFile(item, state, record);
            });
}

void TScanResults::SelectSearchedFiles()
{
    TChange change(*this);
    MarkSelectionChanged();
    UnselectAll();
    // The folder-set flag tells the searched files apart only when the
    // search looked for a list of files.
    if (scan_ != nullptr && scan_->Params.SearchFilesMode)
        for (const TGroupItems* group : *groups_)
            if (group != nullptr)
                ForEachShownFile(states_, *group, [this](TScanItem* item, std::uint8_t state, int, sItemState* record) {
                    if (item->folderSet != 0)
                        SelectFile(item, state, record);
                });
}

void TScanResults::SelectInFault()
{
    TChange change(*this);
    MarkSelectionChanged();
    UnselectAll();
    for (const TGroupItems* group : *groups_)
        if (group != nullptr)
            ForEachShownFile(states_, *group, [this](TScanItem* item, std::uint8_t state, int, sItemState* record) {
                if (state == 1)
                    SelectFile(item, state, record);
            });
}

void TScanResults::SelectHighlighted(int colour)
{
    TChange change(*this);
    MarkSelectionChanged();
    if (colour >= -1 && colour < kColours)
        for (const TGroupItems* group : *groups_)
            if (group != nullptr)
                ForEachShownFile(states_, *group, [this, colour](TScanItem* item, std::uint8_t state, int,
                                                                sItemState* record) {
                    const std::int16_t subgroup = states_.Highlight(item);
                    if (subgroup != kNoSubgroup && (colour < 0 || ColourOf(subgroup) == colour))
                        SelectFile(item, state, record);
                });
}

void TScanResults::ReverseColumn(int position)
{
    TChange change(*this);
    MarkSelectionChanged();
    if (position >= 0)
        for (const TGroupItems* group : *groups_)
            if (group != nullptr && group->Count() > position)
                ForEachShownFile(states_, *group, [this, position](TScanItem* item, std::uint8_t state, int at,
                                                                  sItemState* record) {
                    if (at == position)
                        ToggleFile(item, state, record);
                });
}

void TScanResults::ToggleShownFiles(const TGroupItems& group)
{
    ForEachShownFile(states_, group, [this](TScanItem* item, std::uint8_t state, int, sItemState* record) {
        ToggleFile(item, state, record);
    });
}

void TScanResults::ReverseGroup(const TGroupItems& group)
{
    TChange change(*this);
    MarkSelectionChanged();
    ToggleShownFiles(group);
}

void TScanResults::ReverseSelection()
{
    // One change for every group: a change opened and closed per group
    // costs more than the toggles of its files.
    TChange change(*this);
    MarkSelectionChanged();
    for (const TGroupItems* group : *groups_)
        if (group != nullptr)
            ToggleShownFiles(*group);
}

void TScanResults::SelectItemsInFolder(const QString& folder, bool withSubfolders)
{
    TChange change(*this);
    MarkSelectionChanged();
    // "/data/" names "/data"; "/" stays the root, which holds every folder.
    QString base = folder;
    if (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    // An empty text names no folder (inside it would be every path).
    if (base.isEmpty())
        return;
    const int mode = withSubfolders ? 1 : 0;
    // The answer for each folder text, by the pooled text it is: the
    // files of a folder share one.
    struct sSlot
    {
        const void* key = nullptr;
        bool known = false;
        bool match = false;
    };
    std::array<sSlot, 64> answers{};
    const auto matches = [&](const TScanItem* item) {
        const QStringView text = item->folder.View();
        const void* key = text.data();
        sSlot& slot = answers[(reinterpret_cast<std::uintptr_t>(key) >> 2) % answers.size()];
        if (!slot.known || slot.key != key) {
            // A file of the root has an empty folder text.
            const QString path = text.isEmpty() ? QStringLiteral("/") : text.toString();
            const bool caseSensitive = scan_ == nullptr || !scan_->IsCaseFoldingPath(path);
            slot = {key, true, IsPathInFolder(base, path, mode, caseSensitive)};
        }
        return slot.match;
    };
    for (const TGroupItems* group : *groups_)
        if (group != nullptr)
            ForEachShownFile(states_, *group, [&](TScanItem* item, std::uint8_t state, int, sItemState* record) {
                if (state <= 1 && matches(item))
                    SelectFile(item, state, record);
            });
}

// --- Orders --------------------------------------------------------------------------------

std::vector<std::size_t> TScanResults::SortGroups()
{
    return SortGroupsBy(GroupOrderCode());
}

std::vector<std::size_t> TScanResults::SortGroupsBy(std::int32_t order)
{
    const TGroupOrder by(order);
    if (!by.Valid())
        return {};
    TChange change(*this);
    std::vector<std::size_t> from = by.Sort(*groups_);
    PlaceInOrder(by);
    Places().sortedBy = order;
    Raise({sEvent::eKind::Moved, {}, from});
    return from;
}

void TScanResults::PlaceInOrder(const TGroupOrder& order)
{
    // The hidden groups take their places among the shown ones by the same
    // order, so that each comes back where the order puts it even when the
    // list has left the order meanwhile.
    TGroupList hidden(*hiddenGroups_);
    order.Sort(hidden);
    std::int32_t next = 0;
    auto h = hidden.begin();
    for (TGroupItems* group : *groups_) {
        for (; h != hidden.end() && order.Compare(*h, group) < 0; ++h)
            (*h)->Place = next++;
        group->Place = next++;
    }
    for (; h != hidden.end(); ++h)
        (*h)->Place = next++;
    sPlaces& places = Places();
    places.first = 0;
    places.last = next - 1;
}

bool TScanResults::SortItemsOfGroups()
{
    if (itemKey_ == 0)
        return false;
    TChange told(*this);
    TItemOrder order(ItemOrderCode());
    std::int64_t change = 0;
    for (TGroupItems* group : *groups_)
        change += order.Sort(*group);
    if (scan_ != nullptr)
        scan_->AddMasterVolume(change);
    RaiseChanged(ItemOrder);
    return true;
}

bool TScanResults::SetItemOrderAndSort(std::int32_t code, bool ascending)
{
    TChange told(*this);
    SetItemOrder(ascending ? code : -code);
    return SortItemsOfGroups();
}

void TScanResults::ReverseItemsOfGroups()
{
    TChange told(*this);
    RaiseChanged(ItemOrder | Orders);
    itemKey_ = 0;
    std::int64_t change = 0;
    for (TGroupItems* group : *groups_)
        change += group->ReverseOrder();
    if (scan_ != nullptr)
        scan_->AddMasterVolume(change);
}

void TScanResults::ReverseGroupList()
{
    TChange change(*this);
    RaiseChanged(Orders);
    std::reverse(groups_->begin(), groups_->end());
    // The places turn around too: a hidden group comes back where the
    // reversed list puts it, and the list stands in its order turned
    // around (ties keep their places, which turned with them).
    for (const TGroupList* list : {groups_, hiddenGroups_})
        for (TGroupItems* group : *list)
            group->Place = -group->Place;
    sPlaces& places = Places();
    places = {-places.last, -places.first, -places.sortedBy};
    groupAscending_ = !groupAscending_;
    if (!views_.empty()) {
        std::vector<std::size_t> from(groups_->size());
        for (std::size_t i = 0; i < from.size(); ++i)
            from[i] = from.size() - 1 - i;
        Raise({sEvent::eKind::Moved, {}, std::move(from)});
    }
}

// --- View filters --------------------------------------------------------------------------

std::int32_t TScanResults::DisplayFilter(std::int32_t mediaKind) const
{
    if (mediaKind < 0 || mediaKind >= std::int32_t(displayFilters_.size()))
        return 0;
    return displayFilters_[std::size_t(mediaKind)];
}

void TScanResults::SetDisplayFilter(std::int32_t mediaKind, std::int32_t bits)
{
    if (mediaKind >= 0 && mediaKind < std::int32_t(displayFilters_.size()))
        displayFilters_[std::size_t(mediaKind)] = bits;
}

bool TScanResults::IsGroupFiltered(std::int32_t mediaKind, std::int32_t groupKind) const
{
    if (mediaKind < 0 || mediaKind >= std::int32_t(displayFilters_.size()))
        return false;
    const std::int32_t filter = displayFilters_[std::size_t(mediaKind)];
    if (mediaKind >= 1)
        return filter != 0;
    if (groupKind == 0)
        return (filter & 1) != 0;
    if (groupKind == 2)
        return (filter & 2) != 0;
    return false;
}

bool TScanResults::IsFilteredOut(const TGroupItems& group) const
{
    return group.Pool != nullptr && IsGroupFiltered(group.Pool->mediaKind, group.Kind);
}

bool TScanResults::IsHidden(const TGroupItems& group) const
{
    return IsFilteredOut(group) || states_.IsHidden(group);
}

sFilteredCounts TScanResults::FilteredOutCounts() const
{
    sFilteredCounts counts;
    if (std::all_of(displayFilters_.begin(), displayFilters_.end(), [](std::int32_t bits) { return bits == 0; }))
        return counts;
    for (const TGroupItems* group : hiddenDuplicateGroups_) {
        if (!group->Placed || !IsFilteredOut(*group))
            continue;
        ++counts.Groups;
        counts.Items += std::uint64_t(group->Count());
        counts.Volume += group->TotalSize;
        if (group->Count() > 0)
            counts.MasterVolume += (*group)[0]->size;
    }
    return counts;
}

// --- Views ---------------------------------------------------------------------------------

std::size_t TScanResults::BringBackGroups(const std::function<bool(const TGroupItems*)>& qualifies)
{
    // The hidden list in one pass, its order kept.
    const auto back = std::stable_partition(hiddenGroups_->begin(), hiddenGroups_->end(),
                                            [&qualifies](const TGroupItems* group) { return !qualifies(group); });
    const std::size_t count = std::size_t(hiddenGroups_->end() - back);
    if (count == 0)
        return 0;
    TGroupList returning(back, hiddenGroups_->end());
    hiddenGroups_->erase(back, hiddenGroups_->end());
    TItemOrder order(ItemOrderCode());
    std::int64_t change = 0;
    for (TGroupItems* group : returning) {
        // A shown group is hidden by nobody.
        group->Hidden = false;
        if (scan_ != nullptr)
            scan_->NumberGroup(*group);
        change += order.Sort(*group);
    }
    if (scan_ != nullptr && change != 0)
        scan_->AddMasterVolume(change);
    // Each group goes back to its place among the shown ones: one merge of
    // the two lists by place (the hidden list is mostly in place order
    // already, as groups leave in list order).
    const auto byPlace = [](const TGroupItems* a, const TGroupItems* b) { return a->Place < b->Place; };
    if (!std::is_sorted(returning.begin(), returning.end(), byPlace))
        std::stable_sort(returning.begin(), returning.end(), byPlace);
    TGroupList shown;
    shown.reserve(returning.size() + groups_->size());
    auto at = groups_->begin();
    for (TGroupItems* group : returning) {
        for (; at != groups_->end() && (*at)->Place <= group->Place; ++at)
            shown.push_back(*at);
        shown.push_back(group);
    }
    shown.insert(shown.end(), at, groups_->end());
    groups_->swap(shown);
    TChange told(*this);
    Raise({sEvent::eKind::Added, {eGroupsAdded::CameBack, 0, count}, {}});
    RaiseChanged(HiddenFiles);
    return count;
}

void TScanResults::HideGroups(const std::function<bool(TGroupItems*)>& hide)
{
    TChange change(*this);
    // Each group is asked once, in order.
    const auto hidden = std::stable_partition(groups_->begin(), groups_->end(),
                                              [&hide](TGroupItems* group) { return !hide(group); });
    for (auto it = hidden; it != groups_->end(); ++it)
        (*it)->Hidden = true;
    const bool any = hidden != groups_->end();
    hiddenGroups_->insert(hiddenGroups_->end(), hidden, groups_->end());
    groups_->erase(hidden, groups_->end());
    if (any) {
        Raise({sEvent::eKind::Removed, {}, {}});
        RaiseChanged(HiddenFiles);
    }
}

bool TScanResults::FilterGroupsByKind(std::int32_t mediaKind, bool hide, std::int32_t groupKind)
{
    TChange change(*this);
    ClearSelection();
    if (mediaKind >= 0 && mediaKind < std::int32_t(displayFilters_.size())) {
        const std::int32_t bit = groupKind == 1 ? 2 : 1;
        std::int32_t& filter = displayFilters_[std::size_t(mediaKind)];
        filter = hide ? filter | bit : filter & ~bit;
    }
    if (hide) {
        const auto filtered = std::stable_partition(
            groups_->begin(), groups_->end(), [this](const TGroupItems* group) { return !IsFilteredOut(*group); });
        if (filtered != groups_->end()) {
            Raise({sEvent::eKind::Removed, {}, {}});
            RaiseChanged(HiddenFiles);
        }
        hiddenGroups_->insert(hiddenGroups_->end(), filtered, groups_->end());
        groups_->erase(filtered, groups_->end());
        return false;
    }
    // A media pool's groups by the pool's kind; the plain files' groups by
    // whether they are duplicate folders.
    const auto qualifies = [this, mediaKind, groupKind](const TGroupItems* group) {
        const std::int32_t kind = group->Pool != nullptr ? group->Pool->mediaKind : 0;
        const bool kindMatches = kind >= 1 && kind <= 3 ? kind == mediaKind
                                                        : mediaKind == 0 && (groupKind == 1) == (group->Kind == 2);
        return kindMatches && !IsHidden(*group);
    };
    if (BringBackGroups(qualifies) == 0)
        return false;
    KeepGroupOrder();
    return true;
}

void TScanResults::KeepGroupOrder()
{
    // The groups' keys may have changed while they were hidden (files
    // shown again, another master).
    if (const std::int32_t order = Places().sortedBy; order != 0)
        SortGroupsBy(order);
}

void TScanResults::HideGroupsWithSelection()
{
    TChange change(*this);
    HideGroups([this](const TGroupItems* group) { return HasSelectedFile(states_, *group); });
    ClearSelection();
}

void TScanResults::HideSelectedDuplicates()
{
    TChange change(*this);
    RaiseChanged(HiddenFiles);
    const bool autoHide = scan_ != nullptr && scan_->AutoHideEmptyGroups();
    HideGroups([this, autoHide](TGroupItems* group) {
        return states_.HideSelectedItems(*group) > 0 && autoHide && states_.AllItemsGone(*group);
    });
    ClearSelection();
}

bool TScanResults::ShowAllHidden()
{
    TChange told(*this);
    // 1: the groups the user hid lose their flag; a filter that still hides
    // one keeps it.
    const std::size_t back =
        BringBackGroups([this](const TGroupItems* group) { return group->Hidden && !IsFilteredOut(*group); });
    bool changed = back > 0;
    for (TGroupItems* group : *hiddenGroups_)
        if (group->Hidden) {
            group->Hidden = false;
            changed = true;
        }
    // 2
    TItemOrder order(ItemOrderCode());
    std::int64_t change = 0;
    for (TGroupItems* group : *groups_)
        if (states_.UnhideItems(*group) > 0) {
            changed = true;
            change += order.Sort(*group);
        }
    if (scan_ != nullptr && change != 0)
        scan_->AddMasterVolume(change);
    if (!changed)
        return false;
    // Files shown again in the shown groups come back too.
    if (back == 0)
        Raise({sEvent::eKind::Added, {eGroupsAdded::CameBack, 0, 0}, {}});
    RaiseChanged(HiddenFiles);
    KeepGroupOrder();
    return true;
}

bool TScanResults::HideCompletedGroups(bool hide)
{
    TChange change(*this);
    if (hide) {
        HideGroups([this](const TGroupItems* group) { return states_.AllItemsGone(*group); });
        return false;
    }
    // A group that a filter hides stays with its filter.
    const std::size_t back =
        BringBackGroups([this](const TGroupItems* group) {
            return states_.AllItemsGone(*group) && !IsFilteredOut(*group);
        });
    if (back == 0)
        return false;
    KeepGroupOrder();
    return true;
}

void TScanResults::ShowSingleItems(bool singles)
{
    TChange change(*this);
    Raise({sEvent::eKind::ViewSwitched, {}, {}, singles});
    if (singles) {
        if (!singleGroups_) {
            singleGroups_ = std::make_unique<TGroupList>();
            hiddenSingleGroups_ = std::make_unique<TGroupList>();
            BuildSingleItemGroups();
        }
        groups_ = singleGroups_.get();
        hiddenGroups_ = hiddenSingleGroups_.get();
    } else {
        groups_ = &duplicateGroups_;
        hiddenGroups_ = &hiddenDuplicateGroups_;
    }
}

void TScanResults::BuildSingleItemGroups()
{
    if (scan_ == nullptr || !singleGroups_)
        return;
    std::vector<TScanItem*> items;
    for (const auto& pool : scan_->Pools()) {
        items.clear();
        pool->CollectItems(items, true);
        if (items.empty())
            continue;
        auto group = std::make_unique<TGroupItems>(pool.get(), 1, nullptr, items.front());
        group->Place = ++singlePlaces_.last;
        group->items.reserve(items.size());
        for (std::size_t i = 1; i < items.size(); ++i)
            group->AddItem(items[i]);
        singleGroups_->push_back(group.release());
    }
}

// --- Finding -------------------------------------------------------------------------------

TGroupItems* TScanResults::FindNextSelectedGroup(const TGroupItems* group) const
{
    const std::vector<TGroupItems*>& groups = *groups_;
    const auto at = group != nullptr ? std::find(groups.begin(), groups.end(), group) : groups.end();
    if (group == nullptr || at == groups.end()) {
        for (TGroupItems* g : groups)
            if (HasSelectedItem(states_, g))
                return g;
        return nullptr;
    }
    const std::size_t start = std::size_t(at - groups.begin());
    for (std::size_t step = 1; step < groups.size(); ++step) {
        TGroupItems* g = groups[(start + step) % groups.size()];
        if (HasSelectedItem(states_, g))
            return g;
    }
    return nullptr;
}

sResultsTotals TScanResults::Totals() const
{
    sResultsTotals totals;
    for (const TGroupItems* group : *groups_) {
        const sGroupStats stats = states_.GetStats(*group);
        ++totals.GroupCount;
        totals.VisibleItems += stats.Visible;
        totals.PresentItems += stats.PresentVisible;
        totals.SelectedCount += stats.Selected;
        totals.LargestGroup = std::max(totals.LargestGroup, stats.Visible);
        totals.PresentVolume += stats.PresentVolume;
        totals.DuplicateVolume += stats.DuplicateVolume;
    }
    return totals;
}

TGroupItems* TScanResults::FindPreviousSelectedGroup(const TGroupItems* group) const
{
    const std::vector<TGroupItems*>& groups = *groups_;
    const auto at = group != nullptr ? std::find(groups.begin(), groups.end(), group) : groups.end();
    if (group == nullptr || at == groups.end())
        return FindNextSelectedGroup(nullptr);
    const std::size_t start = std::size_t(at - groups.begin());
    for (std::size_t step = 1; step < groups.size(); ++step) {
        TGroupItems* g = groups[(start + groups.size() - step) % groups.size()];
        if (HasSelectedItem(states_, g))
            return g;
    }
    return nullptr;
}
