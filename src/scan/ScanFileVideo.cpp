// The pool of similar videos: the index of candidate keys, the cheap pair
// test and the filing of each finished range on the pool's filing thread.

#include "scan/ScanFileVideo.h"

#include <algorithm>

#include "mediabase/DecoderSettings.h"
#include "platform/LogLevels.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

constexpr std::size_t kFirstSlots = 1024;

std::uint32_t SlotHash(std::uint32_t key)
{
    // Masked frame hashes keep their low bits: they are mixed first.
    std::uint32_t h = key * 0x9E3779B1u;
    return h ^ (h >> 15);
}

const TVideoSubHashes* VideoOf(const TScanItem* item)
{
    return HolderOf<TVideoSubHashes>(item->SubHashes());
}

// The quotient of the smaller by the larger value, in extended precision;
// 1 when the larger is 0.
long double Ratio(long double a, long double b)
{
    const long double larger = std::max(a, b);
    return larger == 0.0L ? 1.0L : std::min(a, b) / larger;
}

} // namespace

// --- The key index --------------------------------------------------------------------------

TVideoKeyIndex::TVideoKeyIndex()
    : slots_(kFirstSlots, sSlot{0, 0, 0})
    , links_(1, sLink{0, 0})
{
}

const TVideoKeyIndex::sSlot* TVideoKeyIndex::Find(std::uint32_t key) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotHash(key) & mask;; i = (i + 1) & mask) {
        const sSlot& slot = slots_[i];
        if (slot.head == 0)
            return nullptr;
        if (slot.key == key)
            return &slot;
    }
}

TVideoKeyIndex::sSlot& TVideoKeyIndex::Place(std::uint32_t key)
{
    // At most three slots in four are taken: the probes stay short.
    if ((used_ + 1) * 4 > slots_.size() * 3)
        Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotHash(key) & mask;; i = (i + 1) & mask) {
        sSlot& slot = slots_[i];
        if (slot.head == 0) {
            slot.key = key;
            ++used_;
            return slot;
        }
        if (slot.key == key)
            return slot;
    }
}

void TVideoKeyIndex::Grow()
{
    std::vector<sSlot> old(slots_.size() * 2, sSlot{0, 0, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const sSlot& slot : old) {
        if (slot.head == 0)
            continue;
        std::size_t i = SlotHash(slot.key) & mask;
        while (slots_[i].head != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

std::int32_t TVideoKeyIndex::Add(std::uint32_t key, TScanItem* item)
{
    std::uint32_t number = 0;
    bool old = false;
    // Only an item marked filed may be in the list already.
    const TItemSubHashes* holder = item->SubHashes();
    const auto at = !items_.empty() && items_.back() == item ? items_.end() - 1
                    : holder != nullptr && holder->filed       ? std::find(items_.begin(), items_.end(), item)
                                                               : items_.end();
    if (at != items_.end()) {
        number = std::uint32_t(at - items_.begin());
        old = at != items_.end() - 1;
    } else {
        number = std::uint32_t(items_.size());
        items_.push_back(item);
    }
    sSlot& slot = Place(key);
    if (slot.head != 0) {
        // The item's latest filing under the key is the chain's last; an
        // item filed in an earlier turn may sit anywhere in it.
        if (links_[slot.tail].item == number)
            return 0;
        if (old)
            for (std::uint32_t link = slot.head; link != 0; link = links_[link].next)
                if (links_[link].item == number)
                    return 0;
    }
    const auto link = std::uint32_t(links_.size());
    links_.push_back(sLink{number, 0});
    if (slot.head == 0)
        slot.head = link;
    else
        links_[slot.tail].next = link;
    slot.tail = link;
    return 1;
}

std::size_t TVideoKeyIndex::MemoryBytes() const
{
    return sizeof(*this) + slots_.capacity() * sizeof(sSlot) + links_.capacity() * sizeof(sLink)
           + items_.capacity() * sizeof(TScanItem*);
}

// --- The pool -------------------------------------------------------------------------------

TScanFileVideo::TScanFileVideo(TScanContext* scan)
    : TWorkerPool(scan, 2, false)
    , keyIndex(std::make_unique<TVideoKeyIndex>())
    , timestamps(scan, kSensibilityVideo[std::clamp<std::int32_t>(scan->Criteria.Sensibility, 0, 6)],
                 scan->Services.settings.Decoder)
    , level_(std::clamp<std::int32_t>(scan->Criteria.Sensibility, 0, 6))
{
    std::copy(std::begin(kSensibilityVideo), std::end(kSensibilityVideo), levels);
}

TScanFileVideo::~TScanFileVideo()
{
    StopFiler();
    FreeKeyIndex();
}

void TScanFileVideo::FreeKeyIndex()
{
    keyIndex.reset();
    met_.clear();
    met_.shrink_to_fit();
}

void TScanFileVideo::EndStep()
{
    TWorkerPool::EndStep();
    // The filing is over: what the main thread has still to make refers to
    // items and groups, never to the index.
    FreeKeyIndex();
}

std::uint32_t TScanFileVideo::KeyMask() const
{
    return scan->Params.SpeedVsAccuracy ? levels[level_].uiKeyMask : 0u;
}

std::int32_t TScanFileVideo::AddToKeyIndex(std::uint32_t key, TScanItem* item)
{
    if (!keyIndex)
        keyIndex = std::make_unique<TVideoKeyIndex>();
    return keyIndex->Add(key, item);
}

bool TScanFileVideo::TestVideoPair(const TScanItem* a, const TScanItem* b, float sizeRatioMin,
                                   float durationRatioMin) const
{
    const sCriteria& criteria = scan->Criteria;
    if (criteria.bCompareContent) {
        if (sizeRatioMin != 0.0f
            && (long double)sizeRatioMin > Ratio((long double)a->ContentSize(), (long double)b->ContentSize()))
            return false;
        if (scan->Params.CompareDurationVideo) {
            const std::uint32_t da = std::uint32_t(a->Facts().duration);
            const std::uint32_t db = std::uint32_t(b->Facts().duration);
            if ((long double)durationRatioMin > Ratio((long double)da, (long double)db))
                return false;
        }
    }
    if (criteria.bPropertiesCriteria && !TScanItem::TestPropertiesCriteria(a, b))
        return false;
    return TScanItem::TestVideoInfo(a, b);
}

bool TScanFileVideo::Matches(TScanItem* a, TScanItem* candidate, std::uint32_t hashMask, std::uint32_t keyMask)
{
    candidate->LoadSubHashes(0);
    // Its sets were made in its own turn; this only makes sure of them.
    TScanItem::IndexVideoSubHashes(candidate->SubHashes(), hashMask, keyMask, candidate->Facts().duration,
                                   scan->Services.settings.Decoder);
    ++comparisons;
    return CompareFrameSequences(timestamps, a, candidate, level_);
}

void TScanFileVideo::FileRange(const sItemRange& range, sFiling& filing)
{
    if (!keyIndex)
        keyIndex = std::make_unique<TVideoKeyIndex>();
    const sSensibilityVideo& level = levels[level_];
    const std::uint32_t hashMask = level.uiHashMask;
    const std::uint32_t keyMask = KeyMask();
    for (std::int32_t t = range.first; range.items != nullptr && t <= range.last && !filing.Stopped(); ++t) {
        TScanItem* a = (*range.items)[std::size_t(t)].get();
        if (a == nullptr || filed.Grouped(a) || !a->IsWorkable())
            continue;
        // A video without frame hashes (its decoding failed) has no holder:
        // an empty one gives it no key.
        a->CreateSubHash();
        TScanItem::IndexVideoSubHashes(a->SubHashes(), hashMask, keyMask, a->Facts().duration,
                                       scan->Services.settings.Decoder);
        const TVideoSubHashes* video = VideoOf(a);
        if (video == nullptr || video->keySet == nullptr)
            continue;
        // Candidates in the order of their first acceptance, each once: a
        // candidate met under several keys passes the same pair test each
        // time, so it is tested once.
        grouped_.clear();
        free_.clear();
        met_.resize(keyIndex->Items().size(), 0);
        if (++turn_ == 0) {
            std::fill(met_.begin(), met_.end(), 0);
            turn_ = 1;
        }
        for (std::uint32_t key : *video->keySet) {
            keyIndex->ForEach(key, [&](TScanItem* p, std::uint32_t number) {
                if (met_[number] == turn_ || p == a)
                    return;
                met_[number] = turn_;
                if (TestVideoPair(a, p, level.fSizeRatioMin, level.fDurationRatioMin))
                    (filed.Grouped(p) ? grouped_ : free_).push_back(p);
            });
        }
        // The first group that matches takes A.
        for (TScanItem* p : grouped_) {
            if (Matches(a, p, hashMask, keyMask)) {
                filed.Join(p, a, filing);
                break;
            }
        }
        std::int32_t own = filed.GroupOf(a);
        const bool joined = own >= 0;
        for (TScanItem* q : free_) {
            if (!Matches(a, q, hashMask, keyMask))
                continue;
            if (own < 0)
                own = filed.Make(a, q, filing);
            else
                filed.Add(own, q, joined, filing);
        }
        for (std::uint32_t key : *video->keySet)
            AddToKeyIndex(key, a);
        a->SubHashes()->filed = true;
    }
    grouped_.clear();
    free_.clear();
}
