#include "results/ItemStates.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "media/IdCards.h"
#include "scan/GroupItems.h"
#include "scan/ScanContext.h"

const sItemState TItemStates::kFresh;

namespace {

constexpr std::int16_t kNone = sItemState::kNoSubgroup;

bool WithinTolerance(double a, double b, std::int32_t tolerance)
{
    return double(tolerance) >= PercentDifference(a, b);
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

// The criteria that are an equality of one key: names, folder, date, size,
// extension, codec; numbered through a table of keys in one pass, which
// also takes every former mark off.
bool IsEqualityCriterion(std::int32_t criterion)
{
    return (criterion >= 1 && criterion <= 6) || criterion == 10;
}

// Whether two files of a group of the pool's media kind meet the criterion
// with the tolerances.
bool BelongTogether(std::int32_t kind, std::int32_t criterion, const TScanItem* a, const TScanItem* b)
{
    const bool timed = kind == 2 || kind == 3;
    switch (criterion) {
    case 1:
        return a->folder.View() == b->folder.View();
    case 2:
        return Stem(a->name.View()) == Stem(b->name.View());
    case 3:
        return a->CriteriaDate() == b->CriteriaDate();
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
        return pa != 0 && WithinTolerance(pa, pb, kHighlightTolerances.SameDimension100);
    }
    case 9:
        return timed && a->Facts().duration != 0
               && WithinTolerance(double(a->Facts().duration), double(b->Facts().duration),
                                  kHighlightTolerances.SameDuration100);
    case 10:
        return timed && a->Facts().codec == b->Facts().codec;
    case 11:
        return timed && WithinTolerance(a->Facts().rate, b->Facts().rate, kHighlightTolerances.SameRate100);
    case 12:
        return timed && WithinTolerance(a->Facts().bitrate, b->Facts().bitrate, kHighlightTolerances.SameBitrate100);
    default:
        return false;
    }
}

std::int32_t MediaKindOf(const TGroupItems& group)
{
    return group.Pool != nullptr ? group.Pool->mediaKind : 0;
}

} // namespace

static_assert(std::is_trivially_destructible_v<sItemState>, "states are freed without their destructor");

TItemStates::~TItemStates()
{
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        // The states are trivial: their storage is simply freed.
        if (sItemState* chunk = chunks_[k].load())
            ::operator delete(chunk, std::align_val_t(alignof(sItemState)));
        if (sItemCache* chunk = cacheChunks_[k].load()) {
            std::destroy_n(chunk, kFirstChunk << k);
            ::operator delete(chunk, std::align_val_t(alignof(sItemCache)));
        }
    }
}

void TItemStates::StartCache(sItemCache& cache, const TScanItem* item)
{
    if (const ExtIdCard* card = item->Card(); card != nullptr && card->CodecThumb == ccNoThumbnail)
        cache.thumbState = 3;
}

sItemState& TItemStates::Give(TScanItem* item)
{
    if (sItemState* held = Find(item))
        return *held;
    // An item outside any group has no record to keep the slot in: it takes
    // one that names no group.
    if (item->display == nullptr)
        item->CreateDisplay(false);
    const std::uint32_t slot = count_.load(std::memory_order_relaxed) + 1;
    const std::size_t k = ChunkOf(slot);
    if (chunks_[k].load(std::memory_order_relaxed) == nullptr) {
        // Raw storage: a state is made when its slot is given, so the pages
        // of a chunk's unused end are never touched.
        auto* chunk = static_cast<sItemState*>(
            ::operator new(sizeof(sItemState) * (kFirstChunk << k), std::align_val_t(alignof(sItemState))));
        chunks_[k].store(chunk, std::memory_order_release);
    }
    sItemState* state = new (At(slot)) sItemState;
    state->item = item;
    // A slot of a cache chunk made already starts its cache now; the
    // others start theirs with their chunk.
    if (sItemCache* caches = cacheChunks_[k].load(std::memory_order_relaxed))
        StartCache(caches[IndexInChunk(slot)], item);
    item->display->resultSlot = slot;
    count_.store(slot, std::memory_order_release);
    return *state;
}

sItemCache& TItemStates::GiveCache(TScanItem* item)
{
    Give(item);
    const std::uint32_t slot = item->display->resultSlot;
    const std::size_t k = ChunkOf(slot);
    sItemCache* chunk = cacheChunks_[k].load(std::memory_order_relaxed);
    if (chunk == nullptr) {
        const std::uint64_t size = kFirstChunk << k;
        chunk = static_cast<sItemCache*>(
            ::operator new(sizeof(sItemCache) * size, std::align_val_t(alignof(sItemCache))));
        std::uninitialized_value_construct_n(chunk, size);
        // The chunk's slots given so far start their caches.
        const std::uint32_t count = count_.load(std::memory_order_relaxed);
        const std::uint64_t first = (kFirstChunk << k) - kFirstChunk + 1;
        for (std::uint64_t s = first; s < first + size && s <= count; ++s)
            StartCache(chunk[s - first], At(std::uint32_t(s))->item);
        cacheChunks_[k].store(chunk, std::memory_order_release);
    }
    return chunk[IndexInChunk(slot)];
}

void TItemStates::MarkDeleted(TScanItem* item)
{
    if (item != nullptr && item->display != nullptr)
        Give(item).fileState = 3;
}

// --- A group's files on their states ---------------------------------------------------

bool TItemStates::AllItemsGone(const TGroupItems& group) const
{
    return std::all_of(group.items.begin(), group.items.end(), [this](const TScanItem* item) {
        if (item->display == nullptr)
            return false;
        const sItemState& s = Read(item);
        const std::uint8_t state = s.fileState;
        return s.hidden != 0 || state == 3 || state == 4;
    });
}

bool TItemStates::IsHidden(const TGroupItems& group) const
{
    if (group.Hidden)
        return true;
    return group.AutoHide() && AllItemsGone(group);
}

void TItemStates::HighlightSubgroups(TGroupItems& group, std::int32_t criterion, std::int16_t value)
{
    const bool autoHide = group.AutoHide();
    // A file with no record is in no subgroup already: clearing gives none.
    const auto clear = [this](const TScanItem* item) {
        if (sItemState* s = Find(item))
            s->highlightSubgroup = kNone;
    };
    const auto visible = [this, autoHide](const TScanItem* item) {
        return item->display != nullptr && !Read(item).IsHiddenOrGone(autoHide);
    };
    if (!(criterion == 13 && group.HighlightType == 13)) {
        group.HighlightType = 0;
        group.HighlightCount = 0;
        if (IsEqualityCriterion(criterion)) {
            // Clears the marks as it goes.
            group.HighlightType = std::int8_t(criterion);
            NumberEqualSubgroups(group, criterion);
            return;
        }
        for (const TScanItem* item : group.items)
            clear(item);
        group.HighlightType = std::int8_t(criterion);
        if (criterion <= 0 || criterion > 13)
            return;
        if (criterion == 7) {
            for (TScanItem* item : group.items)
                if (visible(item) && item->display->identicalSubgroup != kNone)
                    Give(item).highlightSubgroup = item->display->identicalSubgroup;
            return;
        }
        if (criterion != 13) {
            // The tolerances do not make classes: each file is compared with
            // every later one.
            const std::int32_t kind = MediaKindOf(group);
            std::vector<TScanItem*>& items = group.items;
            for (std::size_t i = 0; i < items.size(); ++i) {
                TScanItem* a = items[i];
                if (!visible(a) || Highlight(a) != kNone)
                    continue;
                for (std::size_t j = i + 1; j < items.size(); ++j) {
                    TScanItem* b = items[j];
                    if (!visible(b) || !BelongTogether(kind, criterion, a, b))
                        continue;
                    sItemState& first = Give(a);
                    if (first.highlightSubgroup == kNone)
                        first.highlightSubgroup = NextSubgroup(group.HighlightCount);
                    Give(b).highlightSubgroup = first.highlightSubgroup;
                }
            }
            return;
        }
    }
    for (TScanItem* item : group.items)
        if (visible(item) && IsSelected(item))
            Give(item).highlightSubgroup = value;
}

void TItemStates::NumberEqualSubgroups(TGroupItems& group, std::int32_t criterion)
{
    // Every mark goes; the visible files in order, each with its key; the
    // files of one key share a subgroup, when there are two at least,
    // numbered in the order of their first file. One look-up per file.
    const bool autoHide = group.AutoHide();
    std::vector<TScanItem*> visible;
    visible.reserve(group.items.size());
    for (TScanItem* item : group.items) {
        if (item->display == nullptr)
            continue;
        sItemState* s = Find(item);
        if (s != nullptr)
            s->highlightSubgroup = kNone;
        if (!(s != nullptr ? *s : kFresh).IsHiddenOrGone(autoHide))
            visible.push_back(item);
    }
    const std::int32_t kind = MediaKindOf(group);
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
                entry.number = NextSubgroup(group.HighlightCount);
            Give(visible[i]).highlightSubgroup = std::int16_t(entry.number);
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
                return item->CriteriaDate();
            if (criterion == 4)
                return std::int64_t(item->size);
            return item->Facts().codec;
        });
        break;
    }
    }
}

void TItemStates::SortBySubgroup(TGroupItems& group) const
{
    std::vector<TScanItem*>& items = group.items;
    const auto highlight = [this](const TScanItem* item) { return Highlight(item); };
    if (group.HighlightType == 0 || items.empty()
        || std::none_of(items.begin(), items.end(), [&](const TScanItem* i) { return highlight(i) != kNone; }))
        return;
    TScanItem* master = items[0];
    std::stable_sort(items.begin(), items.end(), [&](const TScanItem* a, const TScanItem* b) {
        const int d = int(highlight(a)) - int(highlight(b));
        return d != 0 ? d < 0 : TScanItem::MadeBefore(a, b);
    });
    const int at = int(std::find(items.begin(), items.end(), master) - items.begin());
    int first = at, last = at;
    const std::int16_t sub = highlight(master);
    if (sub != kNone) {
        while (first > 0 && highlight(items[std::size_t(first - 1)]) == sub)
            --first;
        while (last + 1 < group.Count() && highlight(items[std::size_t(last + 1)]) == sub)
            ++last;
    }
    group.MoveBlock(first, last, 0);
    if (items[0] != master)
        group.SetMaster(master);
}

int TItemStates::UnhideItems(const TGroupItems& group)
{
    int count = 0;
    for (const TScanItem* item : group.items)
        if (sItemState* s = Find(item); s != nullptr && s->hidden != 0) {
            s->hidden = 0;
            ++count;
        }
    return count;
}

int TItemStates::HideSelectedItems(const TGroupItems& group)
{
    int count = 0;
    for (const TScanItem* item : group.items)
        if (sItemState* s = Find(item); s != nullptr && s->selected != 0 && s->hidden == 0) {
            s->hidden = 1;
            ++count;
        }
    return count;
}

int TItemStates::NextSelectedIndex(const TGroupItems& group, int index) const
{
    if (index < 0)
        return -1;
    for (int i = index; i < group.Count(); ++i)
        if (IsSelected(group[i]))
            return i;
    return -1;
}

int TItemStates::PrevSelectedIndex(const TGroupItems& group, int index) const
{
    if (index == std::numeric_limits<std::int32_t>::max())
        index = group.Count() - 1;
    if (index < 0 || index >= group.Count())
        return -1;
    for (int i = index; i >= 0; --i)
        if (IsSelected(group[i]))
            return i;
    return -1;
}

void TItemStates::GetSelectedItems(const TGroupItems& group, std::vector<TScanItem*>& list) const
{
    for (TScanItem* item : group.items)
        if (IsSelected(item))
            list.push_back(item);
}

int TItemStates::NextVisibleIndex(const TGroupItems& group, int n, bool present) const
{
    const bool autoHide = group.AutoHide();
    int start = 0;
    int seen = 0;
    for (int i = 0; i < group.Count(); ++i)
        if (!IsHiddenOrGone(group[i], autoHide) && seen++ == n) {
            start = i + 1;
            break;
        }
    for (int i = start; i < group.Count(); ++i) {
        const TScanItem* item = group[i];
        if (!IsHiddenOrGone(item, autoHide) && (!present || IsPresent(item)))
            return i;
    }
    return -1;
}

TScanItem* TItemStates::GetVisibleItem(const TGroupItems& group, int n) const
{
    if (n < 0 || n >= group.Count())
        return nullptr;
    // The search's setting once, not for each item passed.
    const bool autoHide = group.AutoHide();
    for (TScanItem* item : group.items)
        if (!IsHiddenOrGone(item, autoHide) && n-- == 0)
            return item;
    return nullptr;
}

sGroupStats TItemStates::GetStats(const TGroupItems& group) const
{
    const bool autoHide = group.AutoHide();
    sGroupStats s;
    s.Items = group.Count();
    for (const TScanItem* item : group.items) {
        if (IsHiddenOrGone(item, autoHide))
            continue;
        ++s.Visible;
        const sItemState& state = Read(item);
        const bool present = state.fileState < 2;
        if (present) {
            ++s.PresentVisible;
            s.PresentVolume += item->size;
        }
        if (state.selected != 0) {
            ++s.Selected;
            if (present)
                ++s.SelectedPresent;
        }
    }
    s.DuplicateVolume = s.PresentVolume;
    if (!group.items.empty() && IsPresent(group.items[0]))
        s.DuplicateVolume -= group.items[0]->size;
    return s;
}

int TItemStates::GetVisibleCount(const TGroupItems& group) const
{
    // The search's setting once, not for each item.
    const bool autoHide = group.AutoHide();
    return int(std::count_if(group.items.begin(), group.items.end(),
                             [this, autoHide](const TScanItem* i) { return !IsHiddenOrGone(i, autoHide); }));
}

int TItemStates::GetSelectedCount(const TGroupItems& group, bool present) const
{
    const sGroupStats s = GetStats(group);
    return present ? s.SelectedPresent : s.Selected;
}

bool TItemStates::MasterDeleted(const TGroupItems& group) const
{
    const TScanItem* first = GetVisibleItem(group, 0);
    return first != nullptr && first->display && Read(first).fileState == 3 && GetStats(group).PresentVisible > 0;
}

bool TItemStates::ReplaceDeletedMaster(TGroupItems& group) const
{
    const TScanItem* first = GetVisibleItem(group, 0);
    if (first == nullptr || !first->display || Read(first).fileState != 3)
        return false;
    const int j = NextVisibleIndex(group, 0, true);
    if (j == -1)
        return false;
    std::swap(group.items[0], group.items[std::size_t(j)]);
    return true;
}
