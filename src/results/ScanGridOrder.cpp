// The orders of a result page: the group and item comparisons (the grid's
// sorts, handlers and setters that apply them are in ScanGridSorts.cpp).

#include "results/ScanGridOrder.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include "lib/LibGenTextNormalize.h"
#include "results/OrderAndHighlightKeys.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"

namespace {

int Sign(std::uint64_t a, std::uint64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// A signed 32-bit number as an unsigned one of the same order.
std::uint32_t Ordered(std::int32_t value)
{
    return std::uint32_t(value) ^ 0x80000000u;
}

// The sign of two optional collation keys; no key (an empty text) first.
int CompareCollated(const std::optional<QCollatorSortKey>& a, const std::optional<QCollatorSortKey>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value() ? 0 : a ? 1 : -1;
    const int c = a->compare(*b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The group orders on a metadata text of the master.
bool IsTextOrder(std::int32_t code)
{
    return (code >= eGroupOrder::ByTitle && code <= eGroupOrder::ByGenre) || code == eGroupOrder::ByDevice;
}

} // namespace

// --- Groups --------------------------------------------------------------------------------

struct TGroupOrder::sCollation
{
    QCollator collator;
};

// What a group is compared by, read once.
struct TGroupOrder::sKey
{
    const TGroupItems* group = nullptr;
    // Compared as is, smaller first before the direction.
    std::uint64_t primary = 0;
    // Codes 8 to 11 and 13: compared B against A.
    QString text;
    // Code 5: the master's name (none when empty).
    std::optional<QCollatorSortKey> name;
    // Codes 7 to 13: the master has no metadata record.
    bool missing = false;
    // The tie-break: the group's place.
    std::int32_t place = 0;
};

TGroupOrder::TGroupOrder(std::int32_t order)
    : order_(order)
    , code_(order < 0 ? -order : order)
{
    if (code_ == eGroupOrder::ByMasterName) {
        collation_ = std::make_unique<sCollation>();
        collation_->collator.setLocale(QLocale());
        collation_->collator.setCaseSensitivity(Qt::CaseSensitive);
    }
}

TGroupOrder::~TGroupOrder() = default;

bool TGroupOrder::Valid() const
{
    return code_ >= 1 && code_ <= kGroupOrderKeys;
}

TGroupOrder::sKey TGroupOrder::MakeKey(const TGroupItems* group) const
{
    sKey key;
    key.group = group;
    key.place = group->Place;
    const TScanItem* master = group->items.empty() ? nullptr : group->items[0];
    const std::uint64_t masterSize = master != nullptr ? master->size : 0;
    switch (code_) {
    case eGroupOrder::ByCount: key.primary = group->items.size(); break;
    case eGroupOrder::ByVolume: key.primary = group->TotalSize - masterSize; break;
    case eGroupOrder::ByMasterSize: key.primary = masterSize; break;
    case eGroupOrder::ByMediaType: {
        // The group kind, then the pool's media kind the other way.
        const std::int32_t media = group->Pool != nullptr ? group->Pool->mediaKind : 0;
        key.primary = std::uint64_t(Ordered(group->Kind)) << 32 | (0xFFFFFFFFu - Ordered(media));
        break;
    }
    case eGroupOrder::ByMasterName:
        if (master != nullptr && !master->name.IsEmpty())
            key.name = collation_->collator.sortKey(master->name.ToString());
        break;
    case eGroupOrder::ByDimensions: {
        // The media kind of the master's pool as the media-type order takes
        // it, then the size of the picture (images, videos) or the sampling
        // rate (audio).
        const std::int32_t kind = master != nullptr ? master->PoolKind() : 0;
        std::uint32_t measure = 0;
        if (master != nullptr && (kind == 1 || kind == 2))
            measure = std::uint32_t(master->Facts().width) * master->Facts().height;
        else if (master != nullptr && kind == 3)
            measure = master->Facts().rate;
        key.primary = std::uint64_t(0xFFFFFFFFu - Ordered(kind)) << 32 | measure;
        break;
    }
    default: {
        if (code_ < eGroupOrder::ByMetaDate || code_ > kGroupOrderKeys)
            break;
        const sItemMetadata* meta = master != nullptr ? master->Metadata() : nullptr;
        key.missing = meta == nullptr;
        if (key.missing)
            break;
        // Compared B against A: the numbers are turned over here.
        switch (code_) {
        case eGroupOrder::ByMetaDate: key.primary = 0xFFFFFFFFu - Ordered(meta->date); break;
        case eGroupOrder::ByTitle: key.text = meta->title; break;
        case eGroupOrder::ByAlbum: key.text = meta->album; break;
        case eGroupOrder::ByArtist: key.text = meta->artist; break;
        case eGroupOrder::ByGenre: key.text = meta->genre; break;
        case eGroupOrder::ByYear: key.primary = 0xFFFFu - std::uint16_t(meta->year); break;
        case eGroupOrder::ByDevice: key.text = meta->model + meta->serial; break;
        default: break;
        }
        break;
    }
    }
    return key;
}

int TGroupOrder::ComparePrimary(const sKey& a, const sKey& b) const
{
    // A missing record goes last whatever the direction.
    if (a.missing != b.missing)
        return a.missing ? 1 : -1;
    if (a.missing)
        return 0;
    int d = Sign(a.primary, b.primary);
    if (d == 0 && code_ == eGroupOrder::ByMasterName)
        d = CompareCollated(a.name, b.name);
    if (d == 0 && IsTextOrder(code_))
        d = CompareText(b.text, a.text);
    return order_ < 0 ? -d : d;
}

int TGroupOrder::CompareTie(const sKey& a, const sKey& b)
{
    // Never turned over: ties keep their places.
    return a.place < b.place ? -1 : a.place > b.place ? 1 : 0;
}

int TGroupOrder::Compare(const TGroupItems* a, const TGroupItems* b) const
{
    if (!Valid())
        return 0;
    const sKey x = MakeKey(a);
    const sKey y = MakeKey(b);
    const int d = ComparePrimary(x, y);
    return d != 0 ? d : CompareTie(x, y);
}

std::vector<std::size_t> TGroupOrder::Sort(std::vector<TGroupItems*>& groups) const
{
    std::vector<std::size_t> moved;
    if (!Valid())
        return moved;
    // The groups are read in the order they were made, which is near the
    // order in which they and their files lie in memory: a sorted list is
    // read out of that order.
    std::vector<std::uint32_t> visit(groups.size());
    for (std::size_t i = 0; i < visit.size(); ++i)
        visit[i] = std::uint32_t(i);
    std::sort(visit.begin(), visit.end(),
              [&groups](std::uint32_t a, std::uint32_t b) { return std::less<>()(groups[a], groups[b]); });
    // keys[i] is the key of groups[i], and stays there.
    std::vector<sKey> keys(groups.size());
    for (std::uint32_t i : visit)
        keys[i] = MakeKey(groups[i]);
    std::vector<const sKey*> order;
    order.reserve(keys.size());
    for (const sKey& key : keys)
        order.push_back(&key);
    // By the key of the code, then by place; groups of one place (which no
    // command gives) keep their order in the list.
    std::stable_sort(order.begin(), order.end(), [this](const sKey* a, const sKey* b) {
        const int d = ComparePrimary(*a, *b);
        return d != 0 ? d < 0 : a->place < b->place;
    });
    moved.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        groups[i] = const_cast<TGroupItems*>(order[i]->group);
        moved.push_back(std::size_t(order[i] - keys.data()));
    }
    return moved;
}

// --- Items ---------------------------------------------------------------------------------

struct TItemOrder::sCollation
{
    QCollator collator;
    // One group's files with their keys, kept between groups.
    struct sEntry
    {
        std::optional<QCollatorSortKey> key;
        TScanItem* item;
    };
    std::vector<sEntry> entries;
};

TItemOrder::TItemOrder(std::int32_t order)
    : order_(order)
{
    const std::int32_t code = order < 0 ? -order : order;
    if (code == eItemOrder::ByPathName || code == eItemOrder::ByName || code == eItemOrder::ByExtension) {
        collation_ = std::make_unique<sCollation>();
        collation_->collator.setLocale(QLocale());
        collation_->collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
}

TItemOrder::~TItemOrder() = default;

std::int64_t TItemOrder::Sort(TGroupItems& group)
{
    if (collation_ == nullptr)
        return group.SortItems(order_, TScanItem::CompareByOrder);
    if (group.items.empty())
        return 0;
    const std::int32_t code = order_ < 0 ? -order_ : order_;
    auto& entries = collation_->entries;
    entries.clear();
    for (TScanItem* item : group.items) {
        QString text;
        if (code == eItemOrder::ByPathName)
            text = item->GetItemPathFilename();
        else if (code == eItemOrder::ByName)
            text = item->name.ToString();
        else
            text = item->GetExtension();
        entries.push_back({text.isEmpty() ? std::nullopt : std::optional(collation_->collator.sortKey(text)), item});
    }
    const bool descending = order_ < 0;
    std::sort(entries.begin(), entries.end(), [descending](const sCollation::sEntry& a, const sCollation::sEntry& b) {
        const int c = CompareCollated(a.key, b.key);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return TScanItem::MadeBefore(a.item, b.item);
    });
    const std::int64_t before = std::int64_t(group.items[0]->size);
    for (std::size_t i = 0; i < entries.size(); ++i)
        group.items[i] = entries[i].item;
    return std::int64_t(group.items[0]->size) - before;
}
